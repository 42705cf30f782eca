#pragma once

#include "model/app_context.h"
#include "seams/clock.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/working_folder.h"

namespace vedrikon::testing {

// An operation context over a serial facility that reaches stations for real (simulated
// ones behind a real line, or behind COM ports), with the real clock and real waits, in a
// working folder of its own. For end-to-end paths only. The operation waits as a worker does,
// or on `waits` (the window's sleeper, say).
struct SerialTestContext {
    explicit SerialTestContext(SerialFacility& serial) : SerialTestContext(serial, sleeper) {}
    SerialTestContext(SerialFacility& serial, Sleeper& waits)
        : ctx{state, ui, ui, ui, waits, clock, clock_state, serial, config_file, database} {}

    WorkingFolder folder{WorkingFolder::with_data_folder};
    AppState state;
    RecordingUi ui;
    SystemClock clock;
    FixedClockState clock_state;
    WorkerSleeper sleeper;
    ConfigFile config_file{state, clock, sleeper};
    DeviceDatabase database{state, clock};
    AppContext ctx;
};

}  // namespace vedrikon::testing
