// On Linux the port fields show the device paths of USB serial adapters and of boards
// with USB of their own whole, up to a course's two-digit numbers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/vedrikon_real_time.h"
#include "port_fields.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

TEST(PortFieldsLinux, DevicePathsShowWhole) {
    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi ui;
    VedrikonRealTime window(serial, time, clock_state, &ui);
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::port_names_cut(window, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0",
                                               "/dev/ttyUSB10", "/dev/ttyACM10", "/dev/ttyS10"}),
              QStringList());
}

}  // namespace
}  // namespace vedrikon
