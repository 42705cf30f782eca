/*
 * Checks the simulated station's firmware by feeding it bytes and comparing the exact replies. The
 * caller passes the arrival time into receive, so the tests choose the moments themselves and
 * never wait. A set clock keeps the sent second and its arrival time, and later readings are
 * derived from those two. The last test switches on faults that replace the normal banner and
 * replies.
 */
#include "sim/station_firmware.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vedrikon::sim {
namespace {

using namespace std::chrono_literals;

// Leaves every setting but the ID and fault at its default, so a test needing another one builds
// its own StationConfig.
StationFirmware firmware(int id, FaultMode fault = FaultMode::none) {
    StationConfig config;
    config.id = id;
    config.fault = fault;
    return StationFirmware(config);
}

TEST(StationFirmware, AnswersTheCommandsItKnows) {
    struct Case {
        QByteArray sent;
        QByteArray reply;
    };
    // 3723 seconds is 1 h 2 min 3 s, hence 01:02:03. 86400 is refused because a day's last second
    // is 86399. A mismatch reply carries the station's own ID, not the one sent, and blank lines
    // get no reply.
    const std::vector<Case> cases = {
        {"GET_ID\n", "Device ID: 5\r\n"},
        {"GET_ID\r\n", "Device ID: 5\r\n"},
        {"GET_STATUS\r\n", "STATUS:OK ID:5 TIME:--:--:-- EPOCH=0\r\n"},
        {"SET_TIME:3723:5:100\r\n", "TIME_SYNC_OK:5:01:02:03\r\n"},
        {"SET_TIME:3723:5:-100\r\n", "TIME_SYNC_OK:5:01:02:03\r\n"},
        {"SET_TIME:3723:6:100\r\n", "ERROR:ID_MISMATCH:5\r\n"},
        {"SET_TIME:86400:5:100\r\n", "ERROR:BAD_COMMAND\r\n"},
        {"SET_TIME:1:5\r\n", "ERROR:BAD_COMMAND\r\n"},
        {"SET_TIME:x:5:1\r\n", "ERROR:BAD_COMMAND\r\n"},
        {"HELLO\n", "ERROR:UNKNOWN_COMMAND\r\n"},
        {"\r\n\n", ""},
        {"GET_", ""},  // no line end yet
        {"GET_ID\nGET_ID\n", "Device ID: 5\r\nDevice ID: 5\r\n"},
        {QByteArray(300, 'A') + "\n", "ERROR:UNKNOWN_COMMAND\r\n"},
    };
    for (const Case& c : cases) {
        // A new station for each case keeps an unfinished line such as GET_ or a set clock from
        // leaking into the next one.
        StationFirmware station = firmware(5);
        EXPECT_EQ(station.receive(c.sent, TimePoint{}), c.reply) << c.sent.toStdString();
    }
}

TEST(StationFirmware, KeepsTheClockItWasGivenAndOnlyFromItsOwnId) {
    StationFirmware station = firmware(5);
    const TimePoint sent_at = std::chrono::system_clock::now();
    station.receive("SET_TIME:6:4:100\n", sent_at);
    EXPECT_FALSE(station.clock());

    station.receive("SET_TIME:3600:5:100\n", sent_at);
    ASSERT_TRUE(station.clock());
    EXPECT_EQ(station.clock()->unix_time, 100);
    EXPECT_DOUBLE_EQ(station.clock()->seconds_of_day_at(sent_at + 1500ms), 3601.5);
    // 3600 + 61 = 3661 s, which is 01:01:01. EPOCH shows 1 although the Unix time sent was 100.
    EXPECT_EQ(station.receive("GET_STATUS\n", sent_at + 61s),
              "STATUS:OK ID:5 TIME:01:01:01 EPOCH=1\r\n");
    // The clock wraps at midnight.
    station.receive("SET_TIME:86399:5:100\n", sent_at);
    // 86399 + 2 = 86401, less the 86400 of a full day, leaves 1.
    EXPECT_DOUBLE_EQ(station.clock()->seconds_of_day_at(sent_at + 2s), 1.0);
}

// A command that arrives in pieces sets the clock when its line end arrives: the station's
// second starts with the last byte, not the first.
TEST(StationFirmware, TheSecondStartsWhenTheLastByteArrives) {
    StationFirmware station = firmware(5);
    const TimePoint first_bytes = TimePoint{std::chrono::seconds{1'750'000'000}};
    EXPECT_EQ(station.receive("SET_TIME:3600:5:", first_bytes), "");
    EXPECT_FALSE(station.clock());
    station.receive("100\r\n", first_bytes + 230ms);
    ASSERT_TRUE(station.clock());
    EXPECT_EQ(station.clock()->set_at, first_bytes + 230ms);
    EXPECT_DOUBLE_EQ(station.clock()->seconds_of_day_at(first_bytes + 230ms), 3600.0);
    // 1229 - 230 = 999 ms have passed, so the status still shows second 00; one millisecond later
    // it turns to 01.
    EXPECT_DOUBLE_EQ(station.clock()->seconds_of_day_at(first_bytes + 1229ms), 3600.999);
    EXPECT_EQ(station.receive("GET_STATUS\n", first_bytes + 1229ms),
              "STATUS:OK ID:5 TIME:01:00:00 EPOCH=1\r\n");
    EXPECT_EQ(station.receive("GET_STATUS\n", first_bytes + 1230ms),
              "STATUS:OK ID:5 TIME:01:00:01 EPOCH=1\r\n");
}

TEST(StationFirmware, OffsetFromLocalTimeOfAClockSetToTheComputersTime) {
    const TimePoint now = std::chrono::system_clock::now();
    const double local = local_seconds_of_day(now);
    const StationClock exact{static_cast<int>(std::floor(local)), 0, now};
    // The offset is the clock minus local time. Flooring dropped a fraction f of a second, so the
    // result is -f, above -1 and at most 0.
    EXPECT_LE(exact.offset_from_local_time(now), 0.0);
    EXPECT_GT(exact.offset_from_local_time(now), -1.0);
    const StationClock behind{static_cast<int>(std::floor(local)), 0, now - 30s};
    // Set 30 s ago to the present second, this clock has since run on to 30 - f ahead.
    EXPECT_NEAR(behind.offset_from_local_time(now), 30.0 - (local - std::floor(local)), 1e-6);
}

TEST(StationFirmware, FaultsChangeWhatItSends) {
    StationFirmware silent = firmware(5, FaultMode::silent);
    EXPECT_EQ(silent.banner(), "");
    EXPECT_EQ(silent.receive("GET_ID\n", TimePoint{}), "");

    StationFirmware banner_only = firmware(5, FaultMode::banner_only);
    EXPECT_EQ(banner_only.banner(), "WRITER_READY:5\r\n");
    EXPECT_EQ(banner_only.receive("GET_ID\n", TimePoint{}), "WRITER_READY:5\r\n");

    StationConfig wrong;
    wrong.id = 5;
    wrong.fault = FaultMode::wrong_id;
    wrong.wrong_id = 11;
    StationFirmware wrong_id(wrong);
    EXPECT_EQ(wrong_id.banner(), "WRITER_READY:11\r\n");
    EXPECT_EQ(wrong_id.receive("GET_ID\n", TimePoint{}), "Device ID: 11\r\n");

    StationFirmware garbage = firmware(5, FaultMode::garbage);
    const QByteArray noise = garbage.receive("GET_ID\n", TimePoint{});
    EXPECT_GE(noise.size(), 8);
    EXPECT_FALSE(noise.contains("Device ID"));
    // fromUtf8 puts the replacement character where bytes do not decode, which makes the invalid
    // input visible.
    const QString decoded = QString::fromUtf8(noise);
    EXPECT_TRUE(decoded.contains(QChar::ReplacementCharacter)) << "holds invalid UTF-8";
}

}  // namespace
}  // namespace vedrikon::sim
