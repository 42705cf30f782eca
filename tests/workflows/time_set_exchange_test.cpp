#include "workflows/time_set_exchange.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "devices/station_protocol.h"
#include "model/time_base.h"
#include "support/qstring_printer.h"
#include "support/test_context.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using testing::answering_station;
using testing::port_info;
using testing::ScriptedSerial;
using testing::TestContext;
using testing::VirtualTime;

// The command a station gets when the clock reads `at`.
QString command_at(const TestContext& t, TimePoint at, int device_id) {
    // Builds the expected text with the project's own helpers from a second clock standing at
    // `at`. The time base is the one the context holds at this moment, so a test that changes the
    // base must do so first.
    const VirtualTime then(at);
    return time_set_command_text(get_current_time_seconds(then), device_id,
                                 get_unix_time_2025(then, t.state.current_time_base()));
}

// The availability probe: find the port in the list, open it, close it. It has a shorter read
// time-out and no write time-out, and stays at 9600 even when another rate is configured.
QStringList probe_calls(const QString& port) {
    return {"list", "open " + port + " baud=9600 read=1000 write=none", "close"};
}

TEST(TimeSetExchange, SuccessfulExchangeCallsWaitsAndLinesInOrder) {
    TestContext t;
    t.state.shared.write([&](SharedState& s) { s.config.set("baud_rate", 115200); });
    t.serial.add_port(port_info("COM3"), answering_station("TIME_SYNC_OK:13:1\r\n"));
    const TimePoint start = t.time.now();  // a whole second

    const SyncResult result = sync_single_device(t.ctx, 13, "COM3");

    // The clock is read 2 s in, on a whole second: the command names the next one and is
    // written its 28 bytes' lead ahead (2.43 ms at 115200 baud + the 2 ms allowance).
    const QString command = command_at(t, start + 3s, 13);
    // The discard lies between the settle waits: older input is dropped, while text from the
    // second wait still shows up in the check that reads 0 here. The alignment wait is 1000 - 4.43
    // = 995.57 ms, cut to 995. The reply has 19 bytes with its line ending; the count is asked for
    // twice, then that many are read.
    QStringList expected_calls = probe_calls("COM3");
    expected_calls << "open COM3 baud=115200 read=5000 write=5000"
                   << "sleep 1000"
                   << "discard"
                   << "sleep 1000"
                   << "waiting 0"
                   << "sleep 995"
                   << "write " + command + "\r\n"
                   << "flush"
                   << "sleep 3000"
                   << "waiting 19"
                   << "waiting 19"
                   << "read 19"
                   << "close";
    EXPECT_EQ(t.serial.calls(), expected_calls);
    EXPECT_EQ(t.ui.log,
              (QStringList{"   🔍 Опит 1: Отваряне на COM3...", "   ✅ Портът е отворен успешно",
                           "   📤 Изпращане: " + command, "   ⏳ Чакане за отговор...",
                           "   📥 Получен отговор: TIME_SYNC_OK:13:1",
                           "   ✅ Device ID съвпада: 13", "   🔒 Портът е затворен"}));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.device_info, "Device 13");
    EXPECT_EQ(result.error, "");
    // sent is optional and is tested before it is read. Its values belong to the named second, not
    // to the clock at the write, which is still 5 ms short of it.
    ASSERT_TRUE(result.sent);
    const VirtualTime then(start + 3s);
    EXPECT_EQ(result.sent->time_seconds, get_current_time_seconds(then));
    EXPECT_EQ(result.sent->unix_time, get_unix_time_2025(then, t.state.current_time_base()));
    EXPECT_EQ(t.serial.open_links(), 0);
}

// After the settle waits the exchange waits until S − lead and writes the command for S,
// S being the first whole second whose send instant is not yet past. Every case reads
// the clock at `read_at` (2 s after opening) on 2025-06-15 in UTC; the command for 13 is
// 28 bytes long, "SET_TIME:0:13:…" at midnight 24.
TEST(TimeSetExchange, TheCommandArrivesAsTheSecondItNamesBegins) {
    using std::chrono::duration;
    using Ms = duration<double, std::milli>;
    const TimePoint second = TimePoint{std::chrono::seconds{1'750'000'000}};  // 15:06:40
    const TimePoint midnight = TimePoint{std::chrono::seconds{1'750'032'000}};
    struct Case {
        const char* name;
        int baud_rate;
        TimePoint read_at;
        Ms lead;          // 28 (24) bytes × 10 / baud + 2 ms
        long wait_ms;     // the added wait, whole milliseconds rounded down
        TimePoint named;  // S
    };
    // At 1200 baud 28 bytes take 233.33 ms, a lead of 235.33. Read at +500 ms, 264.67 remain until
    // +764.67; read at +800 that instant has gone, and the one for the second after is 964.67
    // away. At 110 baud the bytes alone would take 2.5 s, so the lead is capped at 1000. Before
    // midnight the 24-byte command needs 27 ms, which fits into the 30 left; the 31.17 of a
    // 28-byte one would not.
    const Case cases[] = {
        {"on a second's start", 9600, second, Ms(31.1667), 968, second + 1s},
        {"just before a second's start", 9600, second - 1ms, Ms(31.1667), 969, second + 1s},
        {"just after a second's start", 9600, second + 1ms, Ms(31.1667), 967, second + 1s},
        {"just before the send instant", 9600, second + 968ms, Ms(31.1667), 0, second + 1s},
        {"just after the send instant", 9600, second + 969ms, Ms(31.1667), 999, second + 2s},
        {"1200 baud, in time", 1200, second + 500ms, Ms(235.3333), 264, second + 1s},
        {"1200 baud, too late for the next", 1200, second + 800ms, Ms(235.3333), 964, second + 2s},
        {"115200 baud", 115200, second, Ms(4.4306), 995, second + 1s},
        {"300 baud, a slow line's whole lead", 300, second, Ms(935.3333), 64, second + 1s},
        {"110 baud, never more than a second", 110, second + 1ms, Ms(1000.0), 999, second + 2s},
        {"midnight's shorter command", 9600, midnight - 30ms, Ms(27.0), 3, midnight},
    };
    for (const Case& c : cases) {
        TestContext t;
        t.state.shared.write([&](SharedState& s) { s.config.set("baud_rate", c.baud_rate); });
        // The two settle waits take 2 s, so the clock starts that much earlier to stand at read_at
        // when the second is chosen.
        t.time.set(c.read_at - 2s);
        std::optional<TimePoint> written_at;
        ScriptedSerial::Station station = answering_station("TIME_SYNC_OK:13:1\r\n");
        // What the hook returns is the station's answer, so replacing it to note the time means
        // giving the confirmation here too.
        station.on_write = [&](const QByteArray&) {
            written_at = t.time.now();
            return QByteArray("TIME_SYNC_OK:13:1\r\n");
        };
        t.serial.add_port(port_info("COM3"), station);

        const SyncResult result = sync_single_device(t.ctx, 13, "COM3");

        const QString command = command_at(t, c.named, 13);
        const QStringList calls = t.serial.calls();
        // The check for early input comes last before the alignment, so the five calls from here
        // are that check, the alignment wait, the write, the flush and the reply wait.
        const qsizetype read = calls.indexOf("waiting 0");
        ASSERT_GE(read, 0) << c.name;
        EXPECT_EQ(calls.mid(read, 5),
                  (QStringList{"waiting 0", QStringLiteral("sleep %1").arg(c.wait_ms),
                               "write " + command + "\r\n", "flush", "sleep 3000"}))
            << c.name;
        // Written lead ahead of S, to the millisecond the sleeper takes, never after.
        ASSERT_TRUE(written_at) << c.name;
        // Sleeps are cut to whole milliseconds, so the command is early by the dropped fraction:
        // 968.83 becomes 968 and the arrival is 0.83 ms before S. In the 110 baud row nothing is
        // dropped and the gap is 0, which is why the lower bound includes zero.
        const Ms arrival_before_s = c.named - (*written_at + c.lead);
        EXPECT_GE(arrival_before_s.count(), 0.0) << c.name;
        EXPECT_LT(arrival_before_s.count(), 1.0) << c.name;
        // Shown and returned: the values of S, as sent.
        EXPECT_TRUE(t.ui.log.contains("   📤 Изпращане: " + command)) << c.name;
        ASSERT_TRUE(result.sent) << c.name;
        // The clock for the expected values stands at S. In the midnight row, values read at the
        // write would still be those of the day before.
        const VirtualTime at_s(c.named);
        EXPECT_EQ(result.sent->time_seconds, get_current_time_seconds(at_s)) << c.name;
        EXPECT_EQ(result.sent->unix_time, get_unix_time_2025(at_s, t.state.current_time_base()))
            << c.name;
    }
}

// A stored rate no adapter offers is not used: the port opens at 9600 and the command is
// written 9600 baud's lead ahead of the second it names (31.17 ms for its 28 bytes), not
// the minutes the stored rate would take, which a line that ignores the rate would hand
// to the station as that much ahead.
TEST(TimeSetExchange, AStoredRateNoAdapterOffersOpensAndIsTimedAt9600) {
    const TimePoint second = TimePoint{std::chrono::seconds{1'750'000'000}};
    // Too low, zero, negative, too large and of the wrong type. 4294977296 is 2^32 + 10000 and
    // would pass for 10000 if cut to 32 bits; the last is a JSON string, not a number, although
    // its text is a usable rate.
    for (const char* stored : {"1", "0", "-9600", "4294977296", "\"115200\""}) {
        SCOPED_TRACE(stored);
        TestContext t;
        t.state.shared.write(
            [&](SharedState& s) { s.config.set("baud_rate", ordered_json::parse(stored)); });
        t.time.set(second - 2s);
        std::optional<TimePoint> written_at;
        QByteArray received;
        ScriptedSerial::Station station;
        station.on_write = [&](const QByteArray& written) {
            written_at = t.time.now();
            received += written;
            return QByteArray("TIME_SYNC_OK:13:1\r\n");
        };
        t.serial.add_port(port_info("COM3"), station);

        EXPECT_TRUE(sync_single_device(t.ctx, 13, "COM3").success);

        EXPECT_TRUE(t.serial.calls().contains("open COM3 baud=9600 read=5000 write=5000"))
            << t.serial.calls().join('\n').toStdString();
        EXPECT_EQ(received, command_at(t, second + 1s, 13).toLatin1() + "\r\n");
        // The open call shows the rate of the line but not the rate used for the lead, so the
        // moment of the write is checked as well.
        ASSERT_TRUE(written_at);
        EXPECT_EQ(*written_at, second + 968ms);
    }
}

// A wake-up more than 5 ms late (a starved thread) would leave the station that much
// behind: the command goes for the second after instead, announced and recorded as such.
TEST(TimeSetExchange, AWakeUpTooLateGoesForTheNextSecond) {
    struct Case {
        const char* name;
        std::chrono::milliseconds woke_late;
        QStringList waits_then_write;  // from the clock reading on; {S} is the named second
        int named;                     // seconds after the reading
    };
    // The send instant is 968.83 ms after the reading and the sleep ends at 968. Waking 4 ms late
    // gives 972, which is 3.17 past the instant and within the limit. Waking 40 ms late gives
    // 1008; the instant for the following second is 1968.83, which leaves a wait of 960.
    const Case cases[] = {
        {"4 ms late: sent", 4ms, {"sleep 968", "write {S}"}, 1},
        {"40 ms late: the next second", 40ms, {"sleep 968", "sleep 960", "write {S}"}, 2},
    };
    for (const Case& c : cases) {
        TestContext t;  // 9600 baud; the clock is read on a whole second
        const TimePoint read_at = t.time.now() + 2s;
        t.serial.add_port(port_info("COM3"), answering_station("TIME_SYNC_OK:13:1\r\n"));
        int waits = 0;
        // Sleeps 1 and 2 are the settle waits. The delay is added once, so a second alignment wait
        // wakes on time.
        t.sleeper.on_sleep = [&](std::chrono::milliseconds) {
            if (++waits == 3) t.time.advance(c.woke_late);  // the first alignment wait
        };

        const SyncResult result = sync_single_device(t.ctx, 13, "COM3");

        const QString command = command_at(t, read_at + std::chrono::seconds(c.named), 13);
        QStringList expected;
        for (const QString& call : c.waits_then_write)
            expected << QString(call).replace("{S}", command + "\r\n");
        const QStringList calls = t.serial.calls();
        const qsizetype read = calls.indexOf("waiting 0");
        ASSERT_GE(read, 0) << c.name;
        EXPECT_EQ(calls.mid(read + 1, expected.size()), expected) << c.name;
        // The joined text equals a single line just when one sending line was logged, so the
        // second that was given up must not have been announced.
        EXPECT_EQ(t.ui.log.filter("📤").join('|'), "   📤 Изпращане: " + command) << c.name;
        ASSERT_TRUE(result.sent) << c.name;
        EXPECT_EQ(result.sent->time_seconds,
                  get_current_time_seconds(VirtualTime(read_at + std::chrono::seconds(c.named))))
            << c.name;
    }
}

TEST(TimeSetExchange, BannerInTheSecondWaitIsShownButNotClassified) {
    TestContext t;
    t.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});
    int waits = 0;
    // Sleep 2 comes after the discard, so this text is kept and shown. It contains a confirmation:
    // taken for the reply, it would report success for a command not yet written.
    t.sleeper.on_sleep = [&](std::chrono::milliseconds) {
        if (++waits == 2) t.serial.deliver("COM3", "TIME_SYNC_OK:13:5\r\nWRITER_READY:13");
    };

    const SyncResult result = sync_single_device(t.ctx, 13, "COM3", 2);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 2)");
    EXPECT_EQ(result.device_info, "Неизвестно");
    // The seven entries are attempt, opened, early text, sending, waiting, no reply and closed.
    // The line break in the early text is shown as visible escape characters, so it stays one
    // entry.
    const QStringList log = t.ui.log;
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[2], "   📥 Получено INIT: TIME_SYNC_OK:13:5\\r\\nWRITER_READY:13");
    EXPECT_EQ(log[5], "   ⚠️ Няма получен отговор");
    EXPECT_EQ(log[6], "   🔒 Портът е затворен");  // the no-answer text is the caller's to show
    EXPECT_EQ(t.serial.open_links(), 0);
}

TEST(TimeSetExchange, RepliesAStationMaySend) {
    struct Case {
        const char* name;
        QByteArray reply;
        QString shown;  // the "📥 Получен отговор" line, or the no-reply line
        bool success;
        QString device_info;
    };
    const QByteArray flood(1 << 20, 'Z');
    // Line breaks and invalid bytes leave no text after decoding and trimming: a reply is logged,
    // yet the result is that of silence. The flood counts as success and is cut to 100 characters
    // in the log and 50 plus dots in device_info. Without digits the addressed ID, 13, is
    // reported. Twenty nines exceed a 64-bit integer and come back as text, and differing from 13
    // does not make them a failure.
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
        TestContext t;
        t.serial.add_port(port_info("COM3"), answering_station(c.reply));
        const SyncResult result = sync_single_device(t.ctx, 13, "COM3");
        EXPECT_TRUE(t.ui.log.contains(c.shown)) << c.name;
        EXPECT_EQ(result.success, c.success) << c.name;
        EXPECT_EQ(result.device_info, c.device_info) << c.name;
        EXPECT_EQ(result.error, c.success ? "" : "Няма отговор от устройството (опит 1)") << c.name;
        EXPECT_EQ(t.ui.log.last(), "   🔒 Портът е затворен") << c.name;
        EXPECT_EQ(t.serial.open_links(), 0) << c.name;
    }
}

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
    write_timeout.write_error =
        SerialError(SerialErrorKind::timed_out, "Write timeout (TimeoutError)");
    // The number of waiting bytes is first asked for after the settle waits, so this error strikes
    // with the port open and no command written.
    ScriptedSerial::Station unplugged;
    unplugged.waiting_error =
        SerialError(SerialErrorKind::other, "Input/output error (ResourceError)");
    ScriptedSerial::Station close_fails = answering_station("EPOCH=1");
    close_fails.close_fails_from = 2;  // the probe's close works, the exchange's fails
    ScriptedSerial::Station flush_fails;
    flush_fails.flush_error =
        SerialError(SerialErrorKind::busy_or_denied, "could not open port COM3: Access is denied.");

    // The kind of error selects the message: a time-out and a refusal have texts of their own,
    // another kind shows the error's text. Thus the refused flush is reported as a busy port.
    // Errors after the exchange's own open are followed by the closing line. When the close itself
    // fails that line is missing, but the success stands, because the reply was judged before.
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
        TestContext t;
        t.serial.add_port(port_info("COM3"), c.station);
        const SyncResult result = sync_single_device(t.ctx, 13, c.port);
        const QStringList log = t.ui.log;
        // Keeps the start position of the comparison below from going negative. Comparing the tail
        // skips the steps before the failure but demands that nothing else follows it.
        ASSERT_GE(log.size(), c.tail.size()) << c.name;
        EXPECT_EQ(log.mid(log.size() - c.tail.size()), c.tail) << c.name;
        EXPECT_EQ(result.success, QString(c.name) == "close fails") << c.name;
        EXPECT_EQ(log.contains("   ✅ Портът е отворен успешно"), c.opened) << c.name;
        EXPECT_EQ(t.serial.open_links(), 0) << c.name;
    }
}

TEST(TimeSetExchange, LookAlikeNameIsProbedOpenedAndReportedRepaired) {
    TestContext t;
    t.serial.add_port(port_info("COM3"), answering_station("EPOCH=1"));
    // The letters are the Cyrillic capitals that look like C, O and M, with spaces around the
    // name. The registered port is the Latin COM3, so the probe can pass just when the name is
    // repaired before it.
    const SyncResult result =
        sync_single_device(t.ctx, 13, QStringLiteral(" \u0421\u041e\u041c3 "));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(t.ui.log.first(), "   🔍 Опит 1: Отваряне на COM3...");
    EXPECT_TRUE(t.serial.calls().contains("open COM3 baud=9600 read=5000 write=5000"));
}

TEST(TimeSetExchange, NegativeSecondsSinceBaseKeepTheirSign) {
    TestContext t;
    // The base lies after the virtual clock, so the seconds counted from it are negative. Despite
    // the year in its name, get_unix_time_2025 follows the base it is given.
    t.state.set_time_base(*TimeBase::for_year(2030, t.time));
    t.serial.add_port(port_info("COM3"), answering_station("OK"));
    const SyncResult result = sync_single_device(t.ctx, 13, "COM3");
    ASSERT_TRUE(result.sent);
    EXPECT_LT(result.sent->unix_time, 0);
    EXPECT_TRUE(t.ui.log.contains(QStringLiteral("   📤 Изпращане: SET_TIME:%1:13:%2")
                                      .arg(result.sent->time_seconds)
                                      .arg(result.sent->unix_time)));
}

TEST(TimeSetExchange, RetriesSendTheSecondEachWriteArrivesAtAndReportTheLastAttempt) {
    TestContext t;
    t.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});  // never answers
    const TimePoint start = t.time.now();
    ::testing::internal::CaptureStdout();

    const SyncResult result = sync_single_device_with_retry(t.ctx, 5, "COM3");

    // Taken back before the first check, so that a failing check prints to the real output.
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 3)");
    // The first attempt reads the clock on a whole second and waits for the next less
    // the lead (27 bytes at 9600 baud: 28.1 ms + 2 ms). The later ones read it 5 s and
    // 7 s of fixed waits after that write, 0.9 ms before their send instant: no wait.
    const QString commands[] = {command_at(t, start + 3s, 5), command_at(t, start + 10s, 5),
                                command_at(t, start + 17s, 5)};
    EXPECT_EQ(result.sent->time_seconds, get_current_time_seconds(VirtualTime(start + 17s)));
    QStringList sends;
    // The notice about waiting for a reply starts with the same hourglass, so the filter includes
    // the next word to keep just the retry notices.
    for (const QString& line : t.ui.log) {
        if (line.startsWith("   📤") || line.startsWith("   ⏳ Опит") || line.startsWith("   🔍"))
            sends << line;
    }
    EXPECT_EQ(sends, (QStringList{
                         "   🔍 Опит 1: Отваряне на COM3...", "   📤 Изпращане: " + commands[0],
                         "   ⏳ Опит 2/3 след 2 секунди...", "   🔍 Опит 2: Отваряне на COM3...",
                         "   📤 Изпращане: " + commands[1], "   ⏳ Опит 3/3 след 2 секунди...",
                         "   🔍 Опит 3: Отваряне на COM3...", "   📤 Изпращане: " + commands[2]}));
    for (const QString& command : commands) {
        EXPECT_NE(console.find(("DEBUG: Изпращане на " + command + " на COM3").toStdString()),
                  std::string::npos);
    }
    // The first write falls at 2.969 s; 3 + 2 + 1 + 1 s later the clock reads 9.969, 0.875 ms
    // before the next send instant. Cut to whole milliseconds this is a wait of 0, which is still
    // made and recorded. No retry wait follows attempt 3.
    EXPECT_EQ(t.time.waits(), (std::vector<std::chrono::milliseconds>{
                                  1000ms, 1000ms, 969ms, 3000ms, 2000ms,  // attempt 1, retry
                                  1000ms, 1000ms, 0ms, 3000ms, 2000ms,    // attempt 2, retry
                                  1000ms, 1000ms, 0ms, 3000ms}));         // attempt 3
}

TEST(TimeSetExchange, SuccessEndsTheRetriesAndACountBelowOneStillTriesOnce) {
    // max_retries counts attempts, the first included. With 3 the confirmation ends the loop
    // early; 0 and -4 still give one attempt. A flush follows each write, so counting flushes
    // counts the sends.
    for (int retries : {3, 0, -4}) {
        TestContext t;
        t.state.shared.write([&](SharedState& s) { s.max_retries = retries; });
        t.serial.add_port(port_info("COM3"), answering_station("TIME_SYNC_OK:5:9"));
        const SyncResult result = sync_single_device_with_retry(t.ctx, 5, "COM3");
        EXPECT_TRUE(result.success) << retries;
        EXPECT_EQ(t.serial.calls().count("flush"), 1) << retries;
    }
    // Silence shows that one attempt is also the upper limit for a count of 0. The four waits are
    // two to settle, one to align and one for the reply.
    TestContext silent;
    silent.state.shared.write([&](SharedState& s) { s.max_retries = 0; });
    silent.serial.add_port(port_info("COM3"), ScriptedSerial::Station{});
    const SyncResult result = sync_single_device_with_retry(silent.ctx, 5, "COM3");
    EXPECT_EQ(result.error, "Няма отговор от устройството (опит 1)");
    EXPECT_EQ(silent.serial.calls().count("flush"), 1);
    EXPECT_EQ(silent.time.waits().size(), 4u);  // no retry wait after the only attempt
}

// A station that restarts at every opening of its port and takes `start` to be ready (a
// long bootloader, a long set-up): a command written before then is lost, and its banner
// comes at `start`. Ready, it answers the time-set. Opens are told by the exchange's own
// open among the calls; nothing passes in virtual time between an open and its first wait.
struct SlowStarter {
    TestContext& t;
    std::chrono::milliseconds start;
    std::optional<TimePoint> opened;
    qsizetype opens_seen = 0;
    std::vector<TimePoint> writes;  // when each command was written, ready or not

    SlowStarter(TestContext& context, std::chrono::milliseconds start_time)
        : t(context), start(start_time) {
        ScriptedSerial::Station station;
        station.on_write = [this](const QByteArray&) -> QByteArray {
            notice_open();
            writes.push_back(t.time.now());
            return t.time.now() >= *opened + start ? "TIME_SYNC_OK:13:1\r\n" : "";
        };
        t.serial.add_port(port_info("COM3"), station);
        t.sleeper.on_sleep = [this](std::chrono::milliseconds d) {
            notice_open();
            const TimePoint now = t.time.now();
            if (opened && now < *opened + start && *opened + start <= now + d)
                t.serial.deliver("COM3", "WRITER_READY:13\r\n");
        };
    }
    void notice_open() {
        const qsizetype opens = t.serial.calls().filter("read=5000").size();
        if (opens == opens_seen) return;
        opens_seen = opens;
        opened = t.time.now();
    }
};

// A station that starts within the settle waits is set by the first attempt as before; one
// that starts later restarts under the first command, which fails, and the next attempt
// waits for its banner before planning the send; one that never shows its banner is sent
// the time once the wait's bound has passed.
TEST(TimeSetExchange, AfterARestartTheNextAttemptWaitsForTheBanner) {
    struct Case {
        const char* name;
        std::chrono::milliseconds start;
        int attempts;                              // attempts made, the last successful
        std::chrono::milliseconds earliest_write;  // after its opening, on the last attempt
        std::chrono::milliseconds latest_write;
    };
    const Case cases[] = {
        {"fast", 500ms, 1, 2000ms, 3000ms},
        {"slow set-up", 2500ms, 2, 2500ms, 3500ms},
        {"four-second bootloader", 4500ms, 2, 4500ms, 5500ms},
    };
    for (const Case& c : cases) {
        TestContext t;
        SlowStarter station(t, c.start);

        const SyncResult result = sync_single_device_with_retry(t.ctx, 13, "COM3");

        const std::string log = t.ui.log.join('\n').toStdString();
        EXPECT_TRUE(result.success) << c.name << '\n' << log;
        ASSERT_EQ(station.writes.size(), static_cast<std::size_t>(c.attempts)) << c.name;
        const auto after_open = station.writes.back() - *station.opened;
        EXPECT_GE(after_open, c.earliest_write) << c.name;
        EXPECT_LT(after_open, c.latest_write) << c.name;
        const QString restarted =
            "   🔄 Устройството се рестартира, докато му се изпращаше времето: изпращаме го "
            "отново";
        EXPECT_EQ(t.ui.log.count(restarted), c.attempts - 1) << c.name;
        if (c.attempts == 1) {
            // Nothing of the wait: the calls of today's exchange.
            EXPECT_EQ(t.serial.calls().count("discard"), 1) << c.name;
            EXPECT_EQ(t.serial.calls().filter("waiting").size(), 3) << c.name;
            EXPECT_FALSE(t.ui.log.join('\n').contains("WRITER_READY до")) << c.name;
        } else {
            // The failed attempt's reply (the banner, alone or before a late confirmation),
            // its closing, then the restart.
            const qsizetype at = t.ui.log.indexOf(restarted);
            const qsizetype reply = t.ui.log.lastIndexOf(
                QRegularExpression("   📥 Получен отговор: WRITER_READY:13.*"), at);
            EXPECT_GT(reply, 0) << c.name << '\n' << log;
            EXPECT_EQ(t.ui.log.at(at - 1), "   🔒 Портът е затворен") << c.name;
            EXPECT_EQ(t.ui.log.at(at + 1), "   ⏳ Опит 2/3 след 2 секунди...") << c.name;
            EXPECT_TRUE(t.ui.log.contains("   📥 Получено INIT: WRITER_READY:13") ||
                        c.start < 2000ms)
                << c.name << '\n'
                << log;
        }
    }
}

TEST(TimeSetExchange, AStationThatRestartsAtEveryAttemptEndsWithThatError) {
    TestContext t;
    t.serial.add_port(port_info("COM3"), answering_station("WRITER_READY:13\r\n"));
    std::vector<TimePoint> opens;
    t.sleeper.on_sleep = [&](std::chrono::milliseconds) {
        const qsizetype count = t.serial.calls().filter("read=5000").size();
        if (count > static_cast<qsizetype>(opens.size())) opens.push_back(t.time.now());
    };

    const SyncResult result = sync_single_device_with_retry(t.ctx, 13, "COM3");

    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.station_restarted);
    EXPECT_EQ(result.error,
              "Устройството се рестартира при всеки опит и не потвърди времето (опит 3)");
    EXPECT_EQ(t.ui.log.filter("🔄 Устройството се рестартира").size(), 2);
    // The later attempts wait for a banner that never comes, to the bound, and say so.
    EXPECT_EQ(t.ui.log.count("   ⚠️ Устройството не изпрати WRITER_READY до 8 с след "
                             "отварянето"),
              2);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_GE(opens[2] - opens[1], 8s + 3s + 2s);
    EXPECT_LT(opens[2] - opens[1], 9s + 3s + 2s);
}

TEST(TimeSetExchange, ShutdownDuringAWaitReleasesThePort) {
    TestContext t;
    t.serial.add_port(port_info("COM3"), answering_station("EPOCH=1"));
    // Of the waits in an exchange, the one of 3000 ms is for the reply, so the shutdown strikes
    // with the port open and the command sent.
    t.sleeper.on_sleep = [](std::chrono::milliseconds d) {
        if (d == 3000ms) throw ShutdownRequested();
    };
    // The exception has to pass through the exchange and the retry loop without being turned into
    // a failed attempt. The link is released on the way, but no closing line is logged, so the
    // entry about waiting stays last.
    EXPECT_THROW(sync_single_device_with_retry(t.ctx, 13, "COM3"), ShutdownRequested);
    EXPECT_EQ(t.serial.open_links(), 0);
    EXPECT_EQ(t.ui.log.last(), "   ⏳ Чакане за отговор...");
}

}  // namespace
}  // namespace vedrikon
