// The Windows link's table of system calls with the real calls (under wine here): what the
// scripted tests assume of them holds for the system's own.
#include <gtest/gtest.h>

#include "devices/station_protocol.h"
#include "devices/win32_serial_calls.h"
#include "devices/win32_serial_link.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

using namespace win32;

// A port that is not there fails its opening with the system's own code and text, read
// as a port that cannot be opened.
TEST(Win32SerialCalls, AMissingPortFailsItsOpeningAsMissing) {
    try {
        Win32SerialLink link(system_serial_calls(), "COM219", exchange::time_set.settings(9600));
        FAIL() << "COM219 opened";
    } catch (const SerialError& error) {
        EXPECT_EQ(error.kind(), SerialErrorKind::missing) << error.message().toStdString();
        EXPECT_TRUE(error.message().startsWith("could not open port COM219: "))
            << error.message().toStdString();
        EXPECT_EQ(classify_serial_failure(error, "COM219", 1),
                  "Порт COM219 не може да се отвори (опит 1)");
    }
}

TEST(Win32SerialCalls, TheSystemsCodesTextAndTickServeTheLink) {
    const SerialCalls& calls = system_serial_calls();
    EXPECT_FALSE(calls.system_text(win32_error::access_denied).trimmed().isEmpty());
    EXPECT_EQ(calls.create_file("\\\\.\\COM219", generic_read | generic_write, 0, open_existing, 0),
              invalid_handle);
    EXPECT_EQ(calls.last_error(), win32_error::file_not_found);
    const std::uint64_t before = calls.tick_ms();
    EXPECT_GE(calls.tick_ms(),
              before);  // the link's deadlines count on a tick that never goes back
}

}  // namespace
}  // namespace vedrikon
