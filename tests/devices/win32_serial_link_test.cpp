// The Windows link's system calls one by one, over a script of them: what no pseudo-terminal
// under wine shows (the flags of each call, the line state handed to the driver, which step
// a failing call is classed under, a drain that never ends). Runs on every platform.
#include "devices/win32_serial_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "devices/station_protocol.h"
#include "support/qstring_printer.h"
#include "support/scripted_win32_calls.h"

namespace vedrikon::testing {
namespace {

using namespace win32;

const SerialSettings time_set_settings = exchange::time_set.settings(9600);

std::optional<SerialError> failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const SerialError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(Win32SerialLink, AnOpeningSetsTheLineUpAndRaisesDtr) {
    ScriptedWin32Calls script;
    // What a driver may hand out: XON and XOFF both 0, flow control on, other fields its own.
    script.driver_state.xon_char = 0;
    script.driver_state.xoff_char = 0;
    script.driver_state.out_cts_flow = true;
    script.driver_state.in_x = true;
    script.driver_state.dtr_control = dtr_control_disable;
    script.driver_state.abort_on_error = true;
    script.driver_state.eof_char = 0x1A;
    script.driver_state.xon_limit = 2048;

    Win32SerialLink link(script.table(), "COM12",
                         SerialSettings{57600, std::chrono::seconds(5), std::chrono::seconds(3)});

    EXPECT_EQ(script.calls,
              (QStringList{"CreateFile \\\\.\\COM12 access=GENERIC_READ|GENERIC_WRITE "
                           "share=0 creation=OPEN_EXISTING flags=0",
                           "SetupComm in=4096 out=4096", "GetCommState", "SetCommState",
                           "SetCommTimeouts write=3000", "EscapeCommFunction SETDTR"}));
    ASSERT_TRUE(script.state_set);
    const LineState& line = *script.state_set;
    EXPECT_EQ(line.baud_rate, 57600U);
    EXPECT_EQ(line.byte_size, 8);
    EXPECT_EQ(line.parity, no_parity);
    EXPECT_EQ(line.stop_bits, one_stop_bit);
    EXPECT_TRUE(line.binary);
    EXPECT_FALSE(line.parity_check);
    // No flow control of any kind.
    EXPECT_FALSE(line.out_cts_flow);
    EXPECT_FALSE(line.out_dsr_flow);
    EXPECT_FALSE(line.dsr_sensitivity);
    EXPECT_FALSE(line.out_x);
    EXPECT_FALSE(line.in_x);
    EXPECT_EQ(line.dtr_control, dtr_control_enable);
    EXPECT_EQ(line.rts_control, rts_control_enable);
    EXPECT_FALSE(line.abort_on_error);
    EXPECT_FALSE(line.null_strip);
    EXPECT_FALSE(line.error_char_replace);
    EXPECT_EQ(line.xon_char, 0x11);
    EXPECT_EQ(line.xoff_char, 0x13);
    // What the link does not set goes back as the driver gave it.
    EXPECT_EQ(line.eof_char, 0x1A);
    EXPECT_EQ(line.xon_limit, 2048);
    ASSERT_TRUE(script.timeouts_set);
    EXPECT_EQ(*script.timeouts_set, comm_timeouts(SerialSettings{57600, std::chrono::seconds(5),
                                                                 std::chrono::seconds(3)}));
}

// An exchange's calls: the receive side purged (never the send side), the write followed
// by the drain and FlushFileBuffers, a read of what the driver holds, a close.
TEST(Win32SerialLink, AnExchangeMakesTheseCalls) {
    ScriptedWin32Calls script;
    Win32SerialLink link(script.table(), "COM5", time_set_settings);
    script.received = "WRITER_READY:5\r\n";
    script.calls.clear();

    link.discard_input();
    EXPECT_EQ(link.bytes_waiting(), 0);
    script.received = "late banner";
    EXPECT_EQ(pending_read(link).text, "late banner");
    send_command(link, "GET_ID\n");
    link.close();
    link.close();

    EXPECT_EQ(script.calls,
              (QStringList{"PurgeComm RXABORT|RXCLEAR", "ClearCommError", "ClearCommError",
                           "ClearCommError", "ReadFile 11", "WriteFile 7", "ClearCommError",
                           "FlushFileBuffers", "CloseHandle"}));
    EXPECT_EQ(script.written, "GET_ID\n");
    EXPECT_FALSE(script.open);
}

// Each call failing with a system code: the step it is classed under and the operator's
// line, whatever language the system's text is in.
TEST(Win32SerialLink, EachFailingCallReadsAsItsFault) {
    const QString busy = QStringLiteral("Порт COM5 е зает/няма достъп (опит 1)");
    const QString gone = QStringLiteral("Порт COM5 не може да се отвори (опит 1)");
    const QString timed_out = QStringLiteral("Таймаут при свързване с COM5 (опит 1)");
    enum class Step { open, discard, look, read, write, flush };
    struct Case {
        const char* call;
        std::uint32_t code;
        Step step;
        QString line;
        QString message;  // empty: not compared
    };
    const Case cases[] = {
        // A busy port reads as busy: an opening's failure is the opening's.
        {"CreateFile", 5, Step::open, busy,
         "could not open port COM5: Достъпът е отказан. (PermissionError)"},
        {"CreateFile", 32, Step::open, busy, ""},
        {"CreateFile", 87, Step::open, gone, ""},  // any other cause: it cannot be opened
        {"CreateFile", 2, Step::open, gone,
         "could not open port COM5: Достъпът е отказан. (DeviceNotFoundError)"},
        {"GetCommState", 31, Step::open, gone, ""},
        {"SetCommState", 87, Step::open, gone, ""},
        {"SetCommTimeouts", 1, Step::open, gone, ""},
        {"PurgeComm", 22, Step::discard, gone, ""},
        {"PurgeComm", 5, Step::discard, busy, ""},
        // A failed look is a failure (an adapter gone), never "nothing waiting".
        {"ClearCommError", 31, Step::look, gone, "Достъпът е отказан. (ResourceError)"},
        {"ClearCommError", 5, Step::look, busy, ""},
        {"ClearCommError", 121, Step::look, timed_out, ""},
        {"ReadFile", 1167, Step::read, gone, ""},
        {"ReadFile", 1460, Step::read, timed_out, ""},
        {"WriteFile", 1460, Step::write, timed_out, "Write timeout (TimeoutError)"},
        {"WriteFile", 121, Step::write, timed_out, "Write timeout (TimeoutError)"},
        {"WriteFile", 5, Step::write, busy, ""},
        {"WriteFile", 1617, Step::write, gone, ""},
        {"ClearCommError", 22, Step::flush, gone, ""},
        {"ReadFile", 50, Step::read, "Serial грешка: Достъпът е отказан. (ReadError) (опит 1)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.code));
        ScriptedWin32Calls script;
        script.system_text = QStringLiteral("Достъпът е отказан.\r\n");  // a Bulgarian Windows
        script.received = "x";
        std::unique_ptr<Win32SerialLink> link;
        if (c.step != Step::open)
            link = std::make_unique<Win32SerialLink>(script.table(), "COM5", time_set_settings);
        script.fail(c.call, c.code);
        const auto error = failure_of([&] {
            switch (c.step) {
                case Step::open:
                    Win32SerialLink(script.table(), "COM5", time_set_settings);
                    break;
                case Step::discard:
                    link->discard_input();
                    break;
                case Step::look:
                    link->bytes_waiting();
                    break;
                case Step::read:
                    link->read(1);
                    break;
                case Step::write:
                    link->write("SET_TIME:1:5:2\r\n");
                    break;
                case Step::flush:
                    link->flush();
                    break;
            }
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(classify_serial_failure(*error, "COM5", 1), c.line);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(error->message(), c.message);
        }
        // A port whose opening failed after CreateFile is closed again.
        if (c.step == Step::open) {
            EXPECT_FALSE(script.open);
        }
    }
}

// Refusals that are no failure of the exchange: a driver without modem lines refuses the
// DTR raise, one with fixed queues their size; FlushFileBuffers and CloseHandle may fail
// on a handle whose bytes are out.
TEST(Win32SerialLink, RefusalsTheExchangeLivesWith) {
    for (const char* call :
         {"EscapeCommFunction", "SetupComm", "FlushFileBuffers", "CloseHandle"}) {
        SCOPED_TRACE(call);
        ScriptedWin32Calls script;
        script.fail(call, 50);
        Win32SerialLink link(script.table(), "COM5", time_set_settings);
        EXPECT_NO_THROW(send_command(link, "GET_STATUS\r\n"));
        link.close();
        EXPECT_EQ(script.written, "GET_STATUS\r\n");
    }
}

// A station that never takes bytes, behind a driver whose write time-out holds: the write
// ends after the time-out with what the line took (nothing), as a time-out.
TEST(Win32SerialLink, AWriteTheLineNeverTakesEndsAsATimeOut) {
    ScriptedWin32Calls script;
    Win32SerialLink link(script.table(), "COM5", exchange::identification.settings(9600));
    ASSERT_TRUE(script.timeouts_set);
    EXPECT_EQ(script.timeouts_set->write_total_constant, 5000U);  // identification is bounded
    script.write_takes = 0;
    script.stall("WriteFile", 5000);

    const auto error = failure_of([&] { send_command(link, get_id_command); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SerialErrorKind::timed_out);
    EXPECT_FALSE(script.calls.contains("FlushFileBuffers"));
}

// The driver holds the bytes and never sends them: the flush gives up after the write
// limit, purges what is left of the send side and fails as a time-out; FlushFileBuffers,
// which no time-out bounds, is never called on such a queue. A queue that drains is
// waited for, then flushed.
TEST(Win32SerialLink, AFlushIsBoundedByTheWriteLimit) {
    struct Case {
        const char* name;
        std::deque<std::uint32_t> unsent;
        bool drains;
        std::uint64_t min_ms, max_ms;
    };
    const Case cases[] = {
        {"never drains", {16}, false, 3000, 3000 + Win32SerialLink::drain_poll_ms},
        {"drains", {16, 9, 2, 0}, true, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWin32Calls script;
        Win32SerialLink link(script.table(), "COM5", exchange::status_test.settings(9600));
        link.write(get_status_command);
        script.calls.clear();
        script.unsent = c.unsent;
        const std::uint64_t start = script.tick_ms;

        const auto error = failure_of([&] { link.flush(); });

        EXPECT_EQ(!error, c.drains);
        if (error) {
            EXPECT_EQ(classify_serial_failure(*error, "COM5", 2),
                      "Таймаут при свързване с COM5 (опит 2)");
        }
        EXPECT_GE(script.tick_ms - start, c.min_ms);
        EXPECT_LE(script.tick_ms - start, c.max_ms);
        EXPECT_EQ(script.calls.contains("FlushFileBuffers"), c.drains);
        EXPECT_EQ(script.calls.contains("PurgeComm TXABORT|TXCLEAR"), !c.drains);
        if (c.drains) {
            EXPECT_EQ(script.calls.last(), "FlushFileBuffers");
        }
    }
}

// The line errors ClearCommError reports are kept for the operator until taken.
TEST(Win32SerialLink, LineErrorsTheDriverReportsAreKept) {
    ScriptedWin32Calls script;
    Win32SerialLink link(script.table(), "COM5", time_set_settings);
    EXPECT_FALSE(link.take_line_errors().any());
    script.line_error_mask = error_frame | error_break;
    link.bytes_waiting();
    script.line_error_mask = error_rx_parity;
    link.bytes_waiting();
    EXPECT_EQ(link.take_line_errors(), (LineErrors{.framing = true, .parity = true}));
    EXPECT_FALSE(link.take_line_errors().any());
    script.line_error_mask = error_rx_over;
    link.bytes_waiting();
    EXPECT_EQ(link.take_line_errors(), (LineErrors{.overrun = true}));
}

}  // namespace
}  // namespace vedrikon::testing
