// The cable inside the program, from both ends: what the station hears and when, and what
// the tool's link is told. Real waits of a few tens of milliseconds (a command's time on a
// 9600 baud line).
#include "sim/in_process_line.h"

#include <gtest/gtest.h>

#include "devices/system_serial_facility.h"
#include "devices/time_set_timing.h"

namespace vedrikon::sim {
namespace {

using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock;

double ms_between(TimePoint from, TimePoint to) {
    // Kept as a double, because whole milliseconds would hide the fractions the tests compare. The
    // result is negative when `to` is the earlier time.
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Listens until bytes arrive or `limit` passes.
Heard hear_bytes(StationLine& line, std::chrono::milliseconds limit = 1000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    Heard heard;
    // The limit is checked between listens, so the wait can run past it by one listen. If nothing
    // came, the last Heard goes back with empty bytes.
    while (heard.bytes.isEmpty() && std::chrono::steady_clock::now() < until)
        heard = line.listen(20ms);
    return heard;
}

class InProcessLineTest : public ::testing::Test {
  protected:
    std::unique_ptr<SerialLink> open_link(int baud_rate = 9600) {
        SerialSettings settings;
        settings.baud_rate = baud_rate;
        return line.connect(QStringLiteral("COM4"), settings, unused_opener);
    }
    // Returns why an opening was refused. If the port does open, the link is dropped at once and
    // the test is marked as failed; `other` then only serves as a return value.
    SerialErrorKind open_error() {
        try {
            open_link();
        } catch (const SerialError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "the port opened";
        return SerialErrorKind::other;
    }

    InProcessLine line;
    SystemSerialFacility unused_opener;
};

TEST_F(InProcessLineTest, BytesReachTheStationWhenTheirLastBitWouldAndFlushWaitsForThem) {
    const auto link = open_link();
    const QByteArray command = "SET_TIME:45296:13:30000000\r\n";  // 28 bytes: 29.2 ms
    // Ten bits a byte: a start bit, eight data bits and a stop bit. The 28 bytes make 280 bits at
    // 9600 bits a second.
    const double on_line_ms = 28 * 10 * 1000.0 / 9600;
    const TimePoint written = SystemTime::now();
    link->write(command);
    link->write("GET_ID\r\n");  // queued behind the first on the line

    // Only the first command is heard, though the second is already queued: its last bit comes 8.3
    // ms later.
    const Heard first = hear_bytes(line);
    EXPECT_TRUE(first.port_open);
    EXPECT_EQ(first.bytes, command);
    EXPECT_NEAR(ms_between(written, first.arrived), on_line_ms, 1.0);
    EXPECT_GE(ms_between(first.arrived, SystemTime::now()), 0.0) << "heard before it arrived";

    link->flush();
    const TimePoint flushed = SystemTime::now();
    // Both commands must have left the line: 29.2 + 8.3 ms, less half a millisecond of slack, so
    // flush may not return before about 37 ms.
    EXPECT_GE(ms_between(written, flushed), on_line_ms + 8 * 10 * 1000.0 / 9600 - 0.5);
    const Heard second = hear_bytes(line);
    EXPECT_EQ(second.bytes, "GET_ID\r\n");
    EXPECT_NEAR(ms_between(first.arrived, second.arrived), 8 * 10 * 1000.0 / 9600, 1.0);
}

TEST_F(InProcessLineTest, TheStationsRepliesWaitForTheToolInAFiniteBuffer) {
    const auto link = open_link();
    EXPECT_EQ(line.send("WRITER_READY:4\r\n"), 16);
    EXPECT_EQ(link->bytes_waiting(), 16);
    // Takes 6 of the 16 bytes. The next read asks for 100 and gets the 10 that are left.
    EXPECT_EQ(link->read(6), "WRITER");
    EXPECT_EQ(link->read(100), "_READY:4\r\n");
    EXPECT_EQ(link->bytes_waiting(), 0);

    const QByteArray chatter(InProcessLine::receive_capacity + 100, 'x');
    // send returns how many bytes were taken: the 100 beyond the capacity are not, and the full
    // buffer then takes none.
    EXPECT_EQ(line.send(chatter), InProcessLine::receive_capacity);
    EXPECT_EQ(line.send("more"), 0);
    link->discard_input();
    EXPECT_EQ(link->bytes_waiting(), 0);
}

TEST_F(InProcessLineTest, OneOpeningAtATimeAndNoneWhileAnotherProgramHoldsThePort) {
    {
        const auto link = open_link();
        EXPECT_EQ(open_error(), SerialErrorKind::busy_or_denied);
    }
    EXPECT_NO_THROW(open_link());  // the first link closed as it went
    line.hold();
    EXPECT_EQ(open_error(), SerialErrorKind::busy_or_denied);
    EXPECT_FALSE(line.listen(1ms).port_open);
    line.release();
    EXPECT_NO_THROW(open_link());
    // A bad baud rate is reported by a different exception than a port that cannot be opened, so
    // open_error would not catch it.
    EXPECT_THROW(open_link(0), std::invalid_argument);
}

TEST_F(InProcessLineTest, ClosingDropsWhatTheLineHasNotSentAndTheStationSeesItClosed) {
    auto link = open_link(300);  // slow: 8 bytes take 267 ms
    link->write("GET_ID\r\n");
    // Left unread in the tool's buffer, so that the reopening below can show it was dropped.
    line.send("unread");
    link->close();
    EXPECT_THROW(link->bytes_waiting(), SerialError);
    // Listens longer than the 267 ms the command needed, so bytes that survived the close would be
    // heard.
    const Heard heard = line.listen(400ms);
    EXPECT_FALSE(heard.port_open);
    EXPECT_TRUE(heard.bytes.isEmpty()) << heard.bytes.toStdString();

    // The next opening starts empty.
    link = open_link();
    EXPECT_EQ(link->bytes_waiting(), 0);
    EXPECT_TRUE(line.listen(1ms).port_open);
}

TEST_F(InProcessLineTest, AnUnpluggedPortFailsItsOpenLinkAndIsMissingAfterwards) {
    const auto link = open_link();
    line.unplug();
    EXPECT_THROW(link->bytes_waiting(), SerialError);
    EXPECT_THROW(link->write("GET_ID\r\n"), SerialError);
    // Closing must still work on a lost port, so that cleanup after a failed read or write does
    // not throw again.
    EXPECT_NO_THROW(link->close());
    EXPECT_FALSE(line.listen(1ms).port_open);
    EXPECT_EQ(line.send("late"), 0);
    EXPECT_EQ(open_error(), SerialErrorKind::missing);
}

}  // namespace
}  // namespace vedrikon::sim
