/*
 * Runs the time-setting exchange with a station against a scripted serial port and a virtual
 * clock, and compares the port calls, the operator's log and the returned SyncResult with exact
 * expectations. A test builds a DeviceTestContext, adds a port whose Station scripts the reply or
 * the failure, then calls sync_single_device for one attempt or sync_single_device_with_retry for
 * the whole loop. The port has to be added before the call, since the exchange probes it first.
 * Sleeps move the virtual clock, so expected commands are computed from the start time plus the
 * waits before the write.
 */
#include "devices/time_set_exchange.h"

#include <gtest/gtest.h>

#include "device_test_context.h"
#include "devices/station_protocol.h"
#include "model/time_base.h"
#include "qstring_printer.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using testing::answering_station;
using testing::DeviceTestContext;
using testing::port_info;
using testing::ScriptedSerial;
using testing::VirtualTime;

// The command a station gets when the clock reads `at`.
QString command_at(const DeviceTestContext& t, TimePoint at, int device_id) {
    // A clock of its own, set to `at`, lets the text be computed without touching the context's
    // clock.
    const VirtualTime then(at);
    // The last field counts from the time base held in the state, so a test that changes the base
    // must do so before calling this.
    return time_set_command_text(get_current_time_seconds(then), device_id,
                                 get_unix_time_2025(then, t.state.current_time_base()));
}

// The probe opens at 9600 with a one-second read time-out and no write time-out, whatever baud
// rate is configured, and closes again before the exchange opens the port itself.
QStringList probe_calls(const QString& port) {
    return {"list", "open " + port + " baud=9600 read=1000 write=none", "close"};
}

TEST(TimeSetExchange, SuccessfulExchangeCallsWaitsAndLinesInOrder) {
    DeviceTestContext t;
    // A rate other than the probe's 9600 shows in the call list which of the two opens follows the
    // configuration.
    t.state.shared.write([&](SharedState& s) { s.config.set("baud_rate", 115200); });
    t.serial.add_port(port_info("COM3"), answering_station("TIME_SYNC_OK:13:1\r\n"));
    // Taken before the exchange, because its waits move the clock on.
    const TimePoint start = t.time.now();

    const SyncResult result = sync_single_device(t.ctx, 13, "COM3");

    // Two waits of 1000 ms come before the write, so the command carries the time 2 s after the
    // start, not the time the port was opened.
    const QString command = command_at(t, start + 2s, 13);
    QStringList expected_calls = probe_calls("COM3");
    // The order matters: old input is discarded before the second wait, so that what arrives
    // during that wait can still be seen, and nothing is discarded after the write, where it could
    // take the reply with it. The reply is 17 characters plus CR and LF, hence 19 bytes waiting
    // and 19 read.
    expected_calls << "open COM3 baud=115200 read=5000 write=5000"
                   << "sleep 1000"
                   << "discard"
                   << "sleep 1000"
                   << "waiting 0"
                   << "write " + command + "\r\n"
                   << "flush"
                   << "sleep 3000"
                   << "waiting 19"
                   << "waiting 19"
                   << "read 19"
                   << "close";
    EXPECT_EQ(t.serial.calls(), expected_calls);
    // The reply is logged without its closing line break, though the break was among the bytes
    // read.
    EXPECT_EQ(t.ui.log,
              (QStringList{"   🔍 Опит 1: Отваряне на COM3...", "   ✅ Портът е отворен успешно",
                           "   📤 Изпращане: " + command, "   ⏳ Чакане за отговор...",
                           "   📥 Получен отговор: TIME_SYNC_OK:13:1", "   ✅ Device ID съвпада: 13",
                           "   🔒 Портът е затворен"}));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.device_info, "Device 13");
    EXPECT_EQ(result.error, "");
    // An assertion that stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(result.sent);
    const VirtualTime then(start + 2s);
    EXPECT_EQ(result.sent->time_seconds, get_current_time_seconds(then));
    EXPECT_EQ(result.sent->unix_time, get_unix_time_2025(then, t.state.current_time_base()));
    EXPECT_EQ(t.serial.open_links(), 0);
}

// The banner holds a TIME_SYNC_OK token with the very ID asked for, so an exchange that took it
// for the answer would report success.
TEST(TimeSetExchange, BannerInTheSecondWaitIsShownButNotClassified) {
    DeviceTestContext t;
    t.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});
    int waits = 0;
    // The second sleep follows the discard and precedes the write. Text delivered there survives
    // the discard and is found by the check made just before sending.
    t.sleeper.on_sleep = [&](std::chrono::milliseconds) {
        if (++waits == 2) t.serial.deliver("COM3", "TIME_SYNC_OK:13:5\r\nWRITER_READY:13");
    };

    // The last argument is the attempt number, which comes back in the error text as "опит 2".
    const SyncResult result = sync_single_device(t.ctx, 13, "COM3", 2);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 2)");
    EXPECT_EQ(result.device_info, "Неизвестно");
    const QStringList log = t.ui.log;
    // Seven lines: opening, opened, banner, command sent, waiting, no reply, closed. The size is
    // asserted first because the lines are then read by index.
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[2], "   📥 Получено INIT: TIME_SYNC_OK:13:5\r\nWRITER_READY:13");
    EXPECT_EQ(log[5], "   ⚠️ Няма получен отговор");
    EXPECT_EQ(log[6], "   🔒 Портът е затворен");  // the no-answer text is the caller's to show
    EXPECT_EQ(t.serial.open_links(), 0);
}

// Any readable text counts as an answer, even one without a known token, while a reply that is
// empty once decoded and trimmed fails like silence. The two differ in the log: bytes that came to
// nothing still get a reply line, with no text after it.
TEST(TimeSetExchange, RepliesAStationMaySend) {
    struct Case {
        const char* name;
        QByteArray reply;
        QString shown;  // the "📥 Получен отговор" line, or the no-reply line
        bool success;
        QString device_info;
    };
    // 1 << 20 is 1048576 characters. The log shows the first 100 and the device info the first 50
    // followed by "...".
    const QByteArray flood(1 << 20, 'Z');
    // A token without digits falls back to the ID asked for, 13. The twenty-digit ID is beyond 64
    // bits and is still reported digit for digit, so it has to be carried as text; it also differs
    // from 13 and the exchange succeeds all the same.
    const Case cases[] = {
        {"nothing", "", "   ⚠️ Няма получен отговор", false, "Неизвестно"},
        {"line breaks only", "\r\n\r\n", "   📥 Получен отговор: ", false, "Неизвестно"},
        {"invalid UTF-8 only", "\xff\xfe\xfd", "   📥 Получен отговор: ", false, "Неизвестно"},
        {"one megabyte", flood, "   📥 Получен отговор: " + QString(100, QLatin1Char('Z')), true,
         QString(50, QLatin1Char('Z')) + "..."},
        {"token without digits", "TIME_SYNC_OK:", "   📥 Получен отговор: TIME_SYNC_OK:", true,
         "Device 13 (потвърдено)"},
        {"huge ID", "TIME_SYNC_OK:99999999999999999999:",
         "   📥 Получен отговор: TIME_SYNC_OK:99999999999999999999:", true,
         "Device 99999999999999999999"},
    };
    for (const Case& c : cases) {
        // A fresh context for each reply keeps one case's log and port calls out of the next.
        DeviceTestContext t;
        t.serial.add_port(port_info("COM3"), answering_station(c.reply));
        const SyncResult result = sync_single_device(t.ctx, 13, "COM3");
        // The list's contains() compares whole lines, so a preview one character too long or too
        // short fails.
        EXPECT_TRUE(t.ui.log.contains(c.shown)) << c.name;
        EXPECT_EQ(result.success, c.success) << c.name;
        EXPECT_EQ(result.device_info, c.device_info) << c.name;
        EXPECT_EQ(result.error, c.success ? "" : "Няма отговор от устройството (опит 1)") << c.name;
        EXPECT_EQ(t.ui.log.last(), "   🔒 Портът е затворен") << c.name;
        EXPECT_EQ(t.serial.open_links(), 0) << c.name;
    }
}

// A failure in the probe or in the exchange's own open leaves nothing to close, so the log ends
// with the error. After a successful open the closing line follows the error.
TEST(TimeSetExchange, FailuresEndTheStepsAndStillClose) {
    struct Case {
        const char* name;
        QString port;  // as given to the exchange
        ScriptedSerial::Station station;
        QStringList tail;  // the log from the failure on
        bool opened;       // whether the exchange itself opened the port
    };
    ScriptedSerial::Station busy;
    busy.opens_before_failure = 1;  // the probe opens, the exchange's own open fails
    ScriptedSerial::Station write_timeout;
    write_timeout.write_error = "Write timeout (TimeoutError)";
    ScriptedSerial::Station unplugged;
    unplugged.waiting_error = "Input/output error (ResourceError)";
    // The answer has been judged by the time the port is closed, so a failing close leaves the
    // success standing and only the closing line is absent.
    ScriptedSerial::Station close_fails = answering_station("EPOCH=1");
    close_fails.close_fails_from = 2;  // the probe's close works, the exchange's fails
    // The message has the wording of a refused opening, and the log is expected to call the port
    // busy although it was already open.
    ScriptedSerial::Station flush_fails;
    flush_fails.flush_error = "could not open port COM3: Access is denied.";

    const Case cases[] = {
        {"not listed",
         "COM9",
         {},
         {"   ❌ Порт COM9 не е достъпен (зает или несъществуващ)"},
         false},
        {"empty name", "", {}, {"   ❌ Порт  не е достъпен (зает или несъществуващ)"}, false},
        {"vanished between probe and open",
         "COM3",
         busy,
         {"   ❌ Порт COM3 не може да се отвори (опит 1)"},
         false},
        {"write time-out",
         "COM3",
         write_timeout,
         {"   ❌ Таймаут при свързване с COM3 (опит 1)", "   🔒 Портът е затворен"},
         true},
        {"unplugged",
         "COM3",
         unplugged,
         {"   ❌ Serial грешка: Input/output error (ResourceError) (опит 1)",
          "   🔒 Портът е затворен"},
         true},
        {"flush refused",
         "COM3",
         flush_fails,
         {"   ❌ Порт COM3 е зает/няма достъп (опит 1)", "   🔒 Портът е затворен"},
         true},
        {"close fails",
         "COM3",
         close_fails,
         {"   ✅ Устройството е синхронизирано (EPOCH=1)"},
         true},
    };
    for (const Case& c : cases) {
        DeviceTestContext t;
        // COM3 is the one port listed in each case, which makes COM9 and the empty name unknown to
        // the probe.
        t.serial.add_port(port_info("COM3"), c.station);
        const SyncResult result = sync_single_device(t.ctx, 13, c.port);
        const QStringList log = t.ui.log;
        // Guards the subtraction below, which would otherwise give a negative start.
        ASSERT_GE(log.size(), c.tail.size()) << c.name;
        // Just the end of the log is compared, as the lines before it differ with how far the
        // exchange got.
        EXPECT_EQ(log.mid(log.size() - c.tail.size()), c.tail) << c.name;
        EXPECT_EQ(result.success, QString(c.name) == "close fails") << c.name;
        EXPECT_EQ(log.contains("   ✅ Портът е отворен успешно"), c.opened) << c.name;
        EXPECT_EQ(t.serial.open_links(), 0) << c.name;
    }
}

// The name is written with the Cyrillic letters that look like COM and has a space at each end.
// The listed port has the Latin name, so the exchange can find it only after the repair.
TEST(TimeSetExchange, LookAlikeNameIsProbedOpenedAndReportedRepaired) {
    DeviceTestContext t;
    t.serial.add_port(port_info("COM3"), answering_station("EPOCH=1"));
    const SyncResult result =
        sync_single_device(t.ctx, 13, QStringLiteral(" \u0421\u041e\u041c3 "));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(t.ui.log.first(), "   🔍 Опит 1: Отваряне на COM3...");
    // The time-outs of 5000 identify this as the exchange's open; the probe's has read=1000 and no
    // write time-out.
    EXPECT_TRUE(t.serial.calls().contains("open COM3 baud=9600 read=5000 write=5000"));
}

TEST(TimeSetExchange, NegativeSecondsSinceBaseKeepTheirSign) {
    DeviceTestContext t;
    // With the base moved to 2030 the virtual clock reads a moment before it, which makes the
    // count negative.
    t.state.set_time_base(*TimeBase::for_year(2030));
    t.serial.add_port(port_info("COM3"), answering_station("OK"));
    const SyncResult result = sync_single_device(t.ctx, 13, "COM3");
    ASSERT_TRUE(result.sent);
    EXPECT_LT(result.sent->unix_time, 0);
    // The fields are the time in seconds, the device ID and the count since the base; the minus
    // sign has to reach the station as part of the text.
    EXPECT_TRUE(t.ui.log.contains(QStringLiteral("   📤 Изпращане: SET_TIME:%1:13:%2")
                                      .arg(result.sent->time_seconds)
                                      .arg(result.sent->unix_time)));
}

TEST(TimeSetExchange, RetriesSendTheTimeOfEachWriteAndReportTheLastAttempt) {
    DeviceTestContext t;
    t.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});  // never answers
    const TimePoint start = t.time.now();
    ::testing::internal::CaptureStdout();

    // The retry limit is left as the context sets it, which the log shows to be three.
    const SyncResult result = sync_single_device_with_retry(t.ctx, 5, "COM3");

    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 3)");
    // Each attempt takes 5 s of waits, then 2 s pass before the next: its command is
    // written 2 s into the attempt.
    const QString commands[] = {command_at(t, start + 2s, 5), command_at(t, start + 9s, 5),
                                command_at(t, start + 16s, 5)};
    // The result describes the last attempt, so the time reported is that of the third write and
    // not of the first.
    EXPECT_EQ(result.sent->time_seconds, get_current_time_seconds(VirtualTime(start + 16s)));
    QStringList sends;
    for (const QString& line : t.ui.log) {
        // "⏳ Опит" picks out the notices between attempts and leaves out "⏳ Чакане", which is
        // logged inside each attempt.
        if (line.startsWith("   📤") || line.startsWith("   ⏳ Опит") || line.startsWith("   🔍"))
            sends << line;
    }
    EXPECT_EQ(sends,
              (QStringList{"   🔍 Опит 1: Отваряне на COM3...", "   📤 Изпращане: " + commands[0],
                           "   ⏳ Опит 2/3 след 2 секунди...", "   🔍 Опит 2: Отваряне на COM3...",
                           "   📤 Изпращане: " + commands[1], "   ⏳ Опит 3/3 след 2 секунди...",
                           "   🔍 Опит 3: Отваряне на COM3...", "   📤 Изпращане: " + commands[2]}));
    for (const QString& command : commands) {
        EXPECT_NE(console.find(("DEBUG: Изпращане на " + command + " на COM3").toStdString()),
                  std::string::npos);
    }
    // Three attempts of three waits and two pauses between them make eleven entries.
    std::vector<std::chrono::milliseconds> expected_waits;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        expected_waits.insert(expected_waits.end(), {1000ms, 1000ms, 3000ms});
        if (attempt < 3) expected_waits.push_back(2000ms);
    }
    EXPECT_EQ(t.time.waits(), expected_waits);
}

// The flush is called once for each command written and never by the probe, so counting it counts
// the attempts.
TEST(TimeSetExchange, SuccessEndsTheRetriesAndACountBelowOneStillTriesOnce) {
    for (int retries : {3, 0, -4}) {
        DeviceTestContext t;
        t.state.shared.write([&](SharedState& s) { s.max_retries = retries; });
        t.serial.add_port(port_info("COM3"), answering_station("TIME_SYNC_OK:5:9"));
        const SyncResult result = sync_single_device_with_retry(t.ctx, 5, "COM3");
        EXPECT_TRUE(result.success) << retries;
        EXPECT_EQ(t.serial.calls().count("flush"), 1) << retries;
    }
    // An answering station would end the loop after one attempt whatever the limit; a silent one
    // shows that a limit of 0 really gives a single attempt.
    DeviceTestContext silent;
    silent.state.shared.write([&](SharedState& s) { s.max_retries = 0; });
    silent.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});
    const SyncResult result = sync_single_device_with_retry(silent.ctx, 5, "COM3");
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 1)");
    EXPECT_EQ(silent.serial.calls().count("flush"), 1);
    EXPECT_EQ(silent.time.waits().size(), 3u);  // no retry wait after the only attempt
}

TEST(TimeSetExchange, ShutdownDuringAWaitReleasesThePort) {
    DeviceTestContext t;
    t.serial.add_port(port_info("COM3"), answering_station("EPOCH=1"));
    // The 3000 ms wait is the one for the reply, so the exception strikes with the port open and
    // the command already sent.
    t.sleeper.on_sleep = [](std::chrono::milliseconds d) {
        if (d == 3000ms) throw ShutdownRequested();
    };
    // The request passes through the retry loop instead of being counted as a failed attempt, so
    // no further command is sent during a shutdown.
    EXPECT_THROW(sync_single_device_with_retry(t.ctx, 13, "COM3"), ShutdownRequested);
    EXPECT_EQ(t.serial.open_links(), 0);
    // The port is released while the exception unwinds, without the usual closing line in the log.
    EXPECT_EQ(t.ui.log.last(), "   ⏳ Чакане за отговор...");
}

}  // namespace
}  // namespace vedrikon
