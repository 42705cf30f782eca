#pragma once

#include "seams/clock.h"
#include "seams/serial_facility.h"

class QApplication;

namespace vedrikon {

// What the program and the demo share from process start to exit: the Qt application,
// the Bulgarian translation of Qt's standard buttons, the main window on the given serial
// facility, and the event loop. Returns the process exit status.
int run_application(int argc, char** argv, SerialFacility& serial);

// Names the application and installs the Bulgarian translation of Qt's standard buttons
// (owned by the application). Everything the window system is told about the program
// beyond its windows is decided here.
void prepare_application(QApplication& app);

}  // namespace vedrikon
