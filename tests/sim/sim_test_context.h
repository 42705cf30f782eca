#pragma once

#include <QDir>
#include <filesystem>
#include <initializer_list>

#include "sim/demo_course.h"
#include "support/serial_test_context.h"

namespace vedrikon::testing {

// The simulated course, made before the context that reaches it.
struct SimulatedCourseHolder {
    explicit SimulatedCourseHolder(const sim::CourseOptions& options) : course(options) {}
    sim::DemoCourse course;
};

// An operation context over a course of simulated stations, opened through the real Qt
// serial code, with the real clock and real waits. For end-to-end paths only.
struct SimTestContext : SimulatedCourseHolder, SerialTestContext {
    explicit SimTestContext(const sim::CourseOptions& options)
        : SimulatedCourseHolder(options), SerialTestContext(course.facility()) {}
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
