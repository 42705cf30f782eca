#pragma once

#include <QDir>
#include <filesystem>
#include <initializer_list>

#include "model/app_context.h"
#include "sim/demo_course.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/working_folder.h"

namespace vedrikon::testing {

// An operation context over a course of simulated stations, opened through the real Qt
// serial code, with the real clock and real waits. For end-to-end paths only.
struct SimTestContext {
    explicit SimTestContext(const sim::CourseOptions& options) : course(options) {}

    WorkingFolder folder{WorkingFolder::with_data_folder};
    AppState state;
    RecordingUi ui;
    SystemClock clock;
    FixedClockState clock_state;
    WorkerSleeper sleeper;
    sim::DemoCourse course;
    ConfigFile config_file{state, clock, sleeper};
    DeviceDatabase database{state, clock};
    AppContext ctx{state,       ui,      ui, ui, sleeper, clock, clock_state, course.facility(),
                   config_file, database};
};

// A course of the given stations, each with its fault.
inline sim::CourseOptions course_of(
    std::initializer_list<std::pair<int, sim::FaultMode>> stations) {
    sim::CourseOptions options;
    for (const auto& [id, fault] : stations) {
        sim::StationConfig config;
        config.id = id;
        config.fault = fault;
        options.stations.push_back(config);
    }
    return options;
}

// Descriptors this process has open now.
inline int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace vedrikon::testing
