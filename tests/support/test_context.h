#pragma once

#include "model/app_context.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon::testing {

// A complete operation context over scripted ports and virtual time, run inside a
// scratch folder so that anything saved lands there. Every wait goes through the sleeper,
// which writes it among the serial calls as "sleep N".
struct TestContext {
    // The default base year in the virtual clock's zone, as the program sets it in its own.
    TestContext() { state.set_time_base(*TimeBase::for_year(TimeBase::default_year, time)); }

    WorkingFolder folder{WorkingFolder::with_data_folder};
    AppState state;
    RecordingUi ui;
    VirtualTime time;
    FixedClockState clock_state;
    ScriptedSerial serial;
    SleepRecorder sleeper{serial, time};
    ConfigFile config_file{state, time, time};
    DeviceDatabase database{state, time};
    AppContext ctx{state, ui, ui, ui, sleeper, time, clock_state, serial, config_file, database};
};

}  // namespace vedrikon::testing
