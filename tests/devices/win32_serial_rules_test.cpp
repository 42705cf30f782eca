#include "devices/win32_serial_rules.h"

#include <gtest/gtest.h>

#include <chrono>

#include "devices/station_protocol.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;

// What the operator reads when a step of the Windows link fails with one of the system's
// codes: the kind decides the log's line (busy, cannot be opened, time-out), the message
// carries the system's own text and the name of the cause.
TEST(Win32SerialRules, EachSystemErrorBecomesTheOperatorsFailure) {
    using enum SerialErrorKind;
    namespace e = win32_error;
    struct Case {
        std::uint32_t code;
        SerialStep step;
        QString system_text;
        SerialErrorKind kind;
        QString message;
    };
    const Case cases[] = {
        {e::access_denied, SerialStep::opening, "Access is denied.\r\n", busy_or_denied,
         "could not open port COM5: Access is denied. (PermissionError)"},
        {e::sharing_violation, SerialStep::opening,
         "The process cannot access the file because it is being used by another process.\r\n",
         busy_or_denied,
         "could not open port COM5: The process cannot access the file because it is being used "
         "by another process. (PermissionError)"},
        {e::file_not_found, SerialStep::opening, "The system cannot find the file specified.\r\n",
         missing,
         "could not open port COM5: The system cannot find the file specified. "
         "(DeviceNotFoundError)"},
        {e::path_not_found, SerialStep::opening, "The system cannot find the path specified.",
         missing,
         "could not open port COM5: The system cannot find the path specified. "
         "(DeviceNotFoundError)"},
        // Any other cause of a port that does not open: it cannot be opened.
        {e::gen_failure, SerialStep::opening, "A device attached to the system is not functioning.",
         missing,
         "could not open port COM5: A device attached to the system is not functioning. "
         "(OpenError)"},
        {e::not_supported, SerialStep::opening, "", missing,
         "could not open port COM5: System error 50. (OpenError)"},
        // Once open, a cause reads as at the opening: a refusal is a busy or forbidden port.
        {e::access_denied, SerialStep::reading, "Access is denied.", busy_or_denied,
         "Access is denied. (PermissionError)"},
        // The adapter has gone: a missing port.
        {e::bad_command, SerialStep::looking, "The device does not recognize the command.", missing,
         "The device does not recognize the command. (ResourceError)"},
        {e::device_removed, SerialStep::writing, "The device has been removed.", missing,
         "The device has been removed. (ResourceError)"},
        {e::timeout, SerialStep::writing,
         "This operation returned because the timeout period "
         "expired.",
         timed_out, "This operation returned because the timeout period expired. (TimeoutError)"},
        {e::sem_timeout, SerialStep::writing, "The semaphore timeout period has expired.",
         timed_out, "The semaphore timeout period has expired. (TimeoutError)"},
        {e::sem_timeout, SerialStep::reading, "The semaphore timeout period has expired.",
         timed_out, "The semaphore timeout period has expired. (TimeoutError)"},
        {e::not_supported, SerialStep::reading, "The request is not supported.", other,
         "The request is not supported. (ReadError)"},
        {e::not_supported, SerialStep::looking, "The request is not supported.", other,
         "The request is not supported. (ReadError)"},
        {e::not_supported, SerialStep::writing, "The request is not supported.", other,
         "The request is not supported. (WriteError)"},
        {e::not_supported, SerialStep::flushing, "The request is not supported.", other,
         "The request is not supported. (WriteError)"},
        {e::not_supported, SerialStep::discarding, "The request is not supported.", other,
         "The request is not supported. (UnknownError)"},
    };
    for (const Case& c : cases) {
        const SerialError error = win32_serial_error(c.code, c.step, "COM5", c.system_text);
        EXPECT_EQ(error.kind(), c.kind) << c.message.toStdString();
        EXPECT_EQ(error.message(), c.message);
    }
}

// The operator's lines of the three kinds an opening can end in, through the protocol's
// own classification.
TEST(Win32SerialRules, AnOpeningThatFailsReadsAsTheOperatorKnowsIt) {
    namespace e = win32_error;
    // Only the code varies here; port, step and attempt number stay the same, so a difference
    // between lines comes from the kind.
    struct Case {
        std::uint32_t code;
        QString line;
    };
    const Case cases[] = {
        {e::access_denied, "Порт COM12 е зает/няма достъп (опит 2)"},
        {e::sharing_violation, "Порт COM12 е зает/няма достъп (опит 2)"},
        {e::file_not_found, "Порт COM12 не може да се отвори (опит 2)"},
        {e::path_not_found, "Порт COM12 не може да се отвори (опит 2)"},
        {e::gen_failure, "Порт COM12 не може да се отвори (опит 2)"},
    };
    for (const Case& c : cases) {
        // The system text is a bare "x", which shows that the operator's line follows from the
        // kind and not from the wording, which Windows translates.
        const SerialError error = win32_serial_error(c.code, SerialStep::opening, "COM12", "x");
        EXPECT_EQ(classify_serial_failure(error, "COM12", 2), c.line) << c.code;
    }
    // This error is made without a system code, for a write that ran out of time, and has to read
    // the same as a time-out reported by the system.
    EXPECT_EQ(classify_serial_failure(serial_write_timed_out(), "COM12", 1),
              "Таймаут при свързване с COM12 (опит 1)");
    EXPECT_EQ(serial_write_timed_out().message(), "Write timeout (TimeoutError)");
}

TEST(Win32SerialRules, EveryPortOpensByItsDeviceName) {
    EXPECT_EQ(win32_device_path("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(win32_device_path("COM10"), "\\\\.\\COM10");
    EXPECT_EQ(win32_device_path("COM255"), "\\\\.\\COM255");
    EXPECT_EQ(win32_device_path("\\\\.\\COM12"), "\\\\.\\COM12");
}

// A read never waits: it takes what the driver holds. A write gives up after the write
// time-out, or after the longest an exchange allows without one: never 0 (no limit).
TEST(Win32SerialRules, ReadsReturnAtOnceAndWritesKeepTheirTimeOut) {
    constexpr std::uint32_t at_once = 0xFFFFFFFFU;
    struct Case {
        SerialSettings settings;
        CommTimeoutValues values;
    };
    const Case cases[] = {
        {exchange::time_set.settings(9600), {at_once, 0, 0, 0, 5000}},
        {exchange::status_test.settings(115200), {at_once, 0, 0, 0, 3000}},
        {exchange::identification.settings(9600), {at_once, 0, 0, 0, 5000}},
        {exchange::availability_probe.settings(9600), {at_once, 0, 0, 0, 5000}},
        {SerialSettings{9600, 1000ms, 0ms}, {at_once, 0, 0, 0, 1}},
        {SerialSettings{9600, 1000ms, std::chrono::milliseconds{1LL << 40}},
         {at_once, 0, 0, 0, at_once - 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comm_timeouts(c.settings), c.values)
            << (c.settings.write_timeout ? c.settings.write_timeout->count() : -1);
    }
}

}  // namespace
}  // namespace vedrikon
