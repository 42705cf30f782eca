#pragma once

#include "seams/clock.h"
#include "seams/serial_facility.h"

class QApplication;
class QIcon;

namespace vedrikon {

// What the program and the demo share from process start to exit: the Qt application,
// the Bulgarian translation of Qt's standard buttons, the main window on the given serial
// facility, and the event loop. Returns the process exit status: 1, with one line on
// standard error, when no window can open (no display).
int run_application(int argc, char** argv, SerialFacility& serial);

// Names the application, gives every window the program's icon, puts colour emoji ahead
// of the system's fallback fonts, and installs the Bulgarian translation of Qt's standard
// buttons (owned by the application). Everything the window system is told about the
// program beyond its windows is decided here.
void prepare_application(QApplication& app);

// The program's icon, at every size it is drawn in (16 to 256 pixels).
QIcon program_icon();

}  // namespace vedrikon
