#pragma once

#include "model/app_state.h"
#include "seams/clock.h"
#include "seams/clock_state.h"
#include "seams/operator_ui.h"
#include "seams/serial_facility.h"

namespace vedrikon {

class ConfigFile;
class DeviceDatabase;

// Everything an operation works with: the state, the operator UI it reports to, time
// (and whether the computer's clock can be trusted), the serial ports and the two
// stores. The window builds one for the UI thread; a worker gets a copy whose reporter,
// view and sleeper are its own (posting to the window).
struct AppContext {
    AppState& state;
    Reporter& reporter;
    View& view;
    Prompter& prompter;
    Sleeper& sleeper;
    const Clock& clock;
    const SystemClockState& clock_state;
    SerialFacility& serial;
    ConfigFile& config_file;
    DeviceDatabase& database;

    AppContext with_worker_ui(Reporter& worker_reporter, View& worker_view,
                              Sleeper& worker_sleeper) const {
        return AppContext{state, worker_reporter, worker_view, prompter,    worker_sleeper,
                          clock, clock_state,     serial,      config_file, database};
    }
};

}  // namespace vedrikon
