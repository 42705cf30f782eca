#pragma once

#include "seams/clock.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// What the program and the demo share from process start to exit: the Qt application,
// the Bulgarian translation of Qt's standard buttons, the main window on the given serial
// facility, and the event loop. Returns the process exit status.
int run_application(int argc, char** argv, SerialFacility& serial);

}  // namespace vedrikon
