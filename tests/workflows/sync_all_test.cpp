/*
 * Runs the synchronisation of a whole course against scripted stations and checks what reaches the
 * ports, the log, the status line, the dialogs and the database. A test adds stations by port,
 * assigns course stations to those ports, calls run() and then reads the recordings. Sleeps are
 * recorded in the same list as the serial calls, so waits and writes can be checked as one
 * sequence, and the sleeper's hook lets a test change shared state in the middle of a walk. The
 * summary builders depend on their arguments alone and are tested without the fixture.
 */
#include "workflows/sync_all.h"

#include <QRegularExpression>

#include "devices/station_protocol.h"
#include "model/time_base.h"
#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

using namespace std::chrono_literals;

class SyncAllTest : public WorkflowTest {
  protected:
    // The tests read their recordings as soon as this returns, so the worker handed over in
    // `workers` must have finished the walk by then; a runner that returned earlier would make the
    // expectations race with it.
    void run() {
        start_sync_all(ctx, [this] { ++clears; }, workers);
    }
    // The serial calls that match a prefix, in order.
    QStringList calls_starting(const QString& prefix) const {
        QStringList found;
        for (const QString& call : serial.calls()) {
            if (call.startsWith(prefix)) found << call;
        }
        return found;
    }
    // The ports opened for a time-set exchange (not for the availability probe), in order.
    QStringList exchange_ports() const {
        QStringList ports;
        for (const QString& call : calls_starting("open ")) {
            // The exchange opens with "open COM3 baud=9600 read=5000 write=5000", the probe with
            // read=1000 and write=none, so the read time-out tells them apart. Field 1 between the
            // spaces is the port, here COM3. A change of the exchange's time-out would leave this
            // list empty.
            if (call.contains("read=5000")) ports << call.section(' ', 1, 1);
        }
        return ports;
    }
    QStringList statuses_text() const {
        QStringList texts;
        for (const auto& s : ui.statuses) texts << s.message + " / " + s.color;
        return texts;
    }
    // Counts the calls of the callback given to start_sync_all. It stays 0 when the user declines
    // the question, which shows that nothing is cleared before the run is certain to start.
    int clears = 0;
};

TEST_F(SyncAllTest, WalksTheRouteOrderAndPausesOnlyBetweenStations) {
    // The third argument is the ID learned for the port. With it given the run starts without a
    // question; left out, the user is asked first.
    add_station("COM15", confirming_station(), 15);
    add_station("COM5", confirming_station(), 5);
    add_station("COM13", confirming_station(), 13);
    assign(15, "COM15");  // assigned in another order than the route's
    assign(5, "COM5");
    assign(13, "COM13");

    run();

    EXPECT_EQ(clears, 1);
    EXPECT_EQ(workers.started, 1);
    // One write for each station: a confirmed time-set is not retried. A retry would also add a 2
    // s wait, which would look like a pause between stations.
    EXPECT_EQ(calls_starting("write").size(), 3);
    EXPECT_EQ(exchange_ports(), (QStringList{"COM13", "COM5", "COM15"}));
    // Each exchange waits 1 + 1 s, then until its command's second less the line's lead
    // (28 bytes to 13 and 15, 27 to 5), then 3 s; the 2 s pause comes between stations only.
    EXPECT_EQ(calls_starting("sleep"),
              (QStringList{"sleep 1000", "sleep 1000", "sleep 968", "sleep 3000", "sleep 2000",
                           "sleep 1000", "sleep 1000", "sleep 1", "sleep 3000", "sleep 2000",
                           "sleep 1000", "sleep 1000", "sleep 999", "sleep 3000"}));
    EXPECT_EQ(ui.log.count("   ⏱️ Пауза 2 секунди преди следващото устройство..."), 2);
    // The counter (1/3) runs over the assigned stations, not over the whole course, and follows
    // the route: 13, 5, 15.
    EXPECT_EQ(statuses_text(), (QStringList{"Започва синхронизация... / blue",
                                            "Синхронизиране на Старт (13) [бл:20] (1/3)... / blue",
                                            "Синхронизиране на Device 5 [бл:9] (2/3)... / blue",
                                            "Синхронизиране на Финал (15) [бл:22] (3/3)... / blue",
                                            "Синхронизацията завърши / green"}));
    EXPECT_EQ(ui.log.mid(0, 4), (QStringList{"🚀 ЗАПОЧВАНЕ НА СИНХРОНИЗАЦИЯТА", QString(60, '='),
                                             "Използваме реалните ID-та на устройствата",
                                             "База за UNIX timestamp: 1 януари 2025 г."}));
    EXPECT_TRUE(logged("📊 Брой разпределени устройства за синхронизация: 3"));
    EXPECT_TRUE(logged("\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!"));
    EXPECT_EQ(ui.progress_starts, 1);
    EXPECT_FALSE(ui.progress_running);
    // Each probe and each exchange has to close its own link, or the next opening of that port
    // could find it in use.
    EXPECT_EQ(serial.open_links(), 0);
}

// Right under the computer's start time: whether that time follows a time source.
TEST_F(SyncAllTest, TheHeadSaysWhetherTheComputersClockCanBeTrusted) {
    add_station("COM1", confirming_station(), 1);
    assign(1, "COM1");
    for (const ClockStateCase& c : clock_state_cases()) {
        // The cases share one fixture, so the log is emptied first; otherwise the search below
        // would stop at the start-time line of an earlier case.
        ui.log.clear();
        clock_state.answer = c.status;
        run();
        // QStringList::indexOf matches the expression against the entire entry, hence the closing
        // .* for the time itself.
        const qsizetype start_time = ui.log.indexOf(QRegularExpression("   Форматирано: .*"));
        ASSERT_GE(start_time, 0) << c.name;
        QStringList expected;
        // A state without a line of its own expects the station count directly under the start
        // time, so an unwanted extra line fails the comparison as well.
        if (c.line) expected << *c.line;
        expected << "📊 Брой разпределени устройства за синхронизация: 1";
        EXPECT_EQ(ui.log.mid(start_time + 1, expected.size()), expected) << c.name;
        // The count compares entire entries. For a state without a line a lone dash is looked for,
        // which must not occur as an entry, so 0 is expected.
        EXPECT_EQ(ui.log.count(c.line.value_or("—")), c.line ? 1 : 0) << c.name;
    }
}

TEST_F(SyncAllTest, SingleStationHasNoPause) {
    add_station("COM1", confirming_station(), 1);
    assign(1, "COM1");
    run();
    EXPECT_EQ(ui.log.count("   ⏱️ Пауза 2 секунди преди следващото устройство..."), 0);
    // The retry wait is also 2 s, so this covers both: no pause after the last station and no
    // second attempt.
    EXPECT_FALSE(serial.calls().contains("sleep 2000"));
}

// The lines of a station show the values of the command it was sent (the second it
// arrives at), not those read before the waits that precede the write.
TEST_F(SyncAllTest, StationLinesShowTheValuesActuallySent) {
    add_station("COM7", confirming_station(), 7);
    add_station("COM9", confirming_station(), 5);
    assign(7, "COM7");
    assign(5, "COM9");
    run();

    const QStringList writes = calls_starting("write ");
    ASSERT_EQ(writes.size(), 2);
    QStringList commands;
    for (const QString& line : ui.log) {
        // The logged command has no line ending, while the recorded write has; that is why "\r\n"
        // is added for the comparison below.
        if (line.startsWith("   📝 Команда: "))
            commands << line.mid(QString("   📝 Команда: ").size());
    }
    ASSERT_EQ(commands.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ("write " + commands[i] + "\r\n", writes[i]);
        // The command reads SET_TIME:second of the day:ID:seconds since the base, so field 1 is
        // the time, field 2 the ID and field 3 the timestamp.
        const QStringList fields = commands[i].split(':');
        EXPECT_TRUE(logged("   ⏰ Време от деня: " + seconds_to_time(fields[1].toInt())));
        EXPECT_TRUE(logged("   🗓️ UNIX timestamp (2025): " + fields[3]));
    }
    // Recorded with the values sent, under the station's own ID.
    QStringList expected_rows;
    // Route order, which is also the order of the writes and of the rows; the assignments above
    // were made the other way round.
    const int stations[] = {5, 7};
    const char* ports[] = {"COM9", "COM7"};
    for (int i = 0; i < 2; ++i) {
        const QStringList fields = commands[i].split(':');
        // The columns are station, outcome, time of day, timestamp, port and error; a success has
        // NULL as its error.
        expected_rows << QStringLiteral("%1|SUCCESS|%2|%3|%4|NULL")
                             .arg(stations[i])
                             .arg(fields[1], fields[3], ports[i]);
    }
    EXPECT_EQ(sync_log_rows(), expected_rows);
    // Station 7 comes after station 5 on the route, 5 s of exchange and a 2 s pause later.
    EXPECT_EQ(writes[1].section(':', 3, 3).trimmed().toLongLong() -
                  writes[0].section(':', 3, 3).trimmed().toLongLong(),
              7);
}

// Station 5 is assigned to a port whose learned ID is 7. The command must carry 7, while the
// bookkeeping stays with station 5.
TEST_F(SyncAllTest, LearnedIdIsSentAndTheCorrectionShown) {
    add_station("COM3", confirming_station(), 7);
    assign(5, "COM3");
    run();
    const int header = index_of("\n[Device 5] [бл:9] Опит за свързване с COM3...");
    ASSERT_GE(header, 0);
    // The offsets are counted from the station's heading, so a line added or removed between them
    // breaks the test even if both texts are still logged.
    EXPECT_EQ(ui.log[header + 1], "   📌 Реален ID на порта: 7");
    EXPECT_EQ(ui.log[header + 4], "   ⚠️ Коригираме ID от 5 на 7");
    EXPECT_EQ(calls_starting("write ").first().section(':', 2, 2), "7");
    EXPECT_TRUE(logged("   🆔 Използвано ID: 7"));
    EXPECT_EQ(
        rows("SELECT com_port, actual_device_id, sync_count FROM devices WHERE device_id = 5"),
        (std::vector<QStringList>{{"COM3", "7", "1"}}));
    // The success must not be credited to station 7 as well. The count is 0 whether that station
    // has a row without syncs or no row.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM devices WHERE device_id = 7 AND sync_count > 0"),
              (std::vector<QStringList>{{"0"}}));
}

TEST_F(SyncAllTest, WithoutLearnedIdsEachStationGetsItsOwnIdAfterTheQuestion) {
    add_station("COM3", confirming_station());
    assign(5, "COM3");
    // Queues one "no". The first run uses it up, so the second run gets the yes it needs.
    ui.answer(false);
    run();
    EXPECT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "yes_no");
    EXPECT_EQ(workers.started, 0);
    EXPECT_EQ(clears, 0);
    EXPECT_TRUE(ui.statuses.empty());

    run();  // Yes
    EXPECT_EQ(calls_starting("write ").first().section(':', 2, 2), "5");
    // With no learned ID there is nothing to differ from the assigned one, so the correction line
    // must be absent.
    EXPECT_FALSE(ui.log.join('\n').contains("Коригираме"));
}

TEST_F(SyncAllTest, RefusesWithoutAssignments) {
    run();
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "warning");
    EXPECT_EQ(ui.dialogs[0].title, "Предупреждение");
    EXPECT_EQ(workers.started, 0);
    EXPECT_TRUE(ui.statuses.empty());
}

// The UI thread may change an assignment while the worker walks: stations not yet
// reached are addressed as the map says when the walk gets to them.
TEST_F(SyncAllTest, AssignmentChangedDuringTheRunAppliesToStationsNotYetReached) {
    add_station("COM13", confirming_station(), 13);
    add_station("COM1", confirming_station(), 1);
    add_station("COM2", confirming_station(), 2);
    // COM2 and COM8 have the same learned ID, so the command would look alike on either; the port
    // opened is what shows which assignment was used.
    add_station("COM8", confirming_station(), 2);
    assign(13, "COM13");
    assign(1, "COM1");
    assign(2, "COM2");
    sleeper.on_sleep = [this](std::chrono::milliseconds) {
        // True from station 13's write until station 1's, so the change is made again at several
        // sleeps; setting the same values twice alters nothing.
        if (calls_starting("write ").size() == 1) {
            state.shared.write([](SharedState& s) {  // as the manual assignment does
                s.device_assignments.set(2, "COM8");
                s.device_assignments.set(13, "COM99");  // already done: no effect
            });
        }
    };
    run();
    EXPECT_EQ(exchange_ports(), (QStringList{"COM13", "COM1", "COM8"}));
    EXPECT_TRUE(logged("\n[Device 2] [бл:5] Опит за свързване с COM8..."));
}

TEST_F(SyncAllTest, StopFlagIsReadBeforeEachStationAndTheSummaryStillFollows) {
    add_station("COM13", confirming_station(), 13);
    add_station("COM1", confirming_station(), 1);
    assign(13, "COM13");
    assign(1, "COM1");
    sleeper.on_sleep = [this](std::chrono::milliseconds d) {
        // With every station confirming at once, the pause is the sole 2 s wait here; the waits
        // inside an exchange are 1 s, 1 s, under a second and 3 s.
        if (d == 2s) state.sync_stopped = true;  // the window closes during the pause
    };
    run();
    EXPECT_EQ(calls_starting("write ").size(), 1);
    EXPECT_TRUE(logged("\n⏹️ Синхронизацията е спряна от потребителя"));
    EXPECT_TRUE(logged("Успешно синхронизирани устройства: 1"));
    // The advice follows the failures, not the stations left out: 1 synchronised and 0 failed
    // gives the "ready" text although station 1 was never reached.
    EXPECT_TRUE(logged("1. Всички устройства са готови за работа"));
    EXPECT_EQ(ui.last_status()->color, "green");
}

TEST_F(SyncAllTest, FailedStationIsCountedAndTheWalkGoesOn) {
    add_station("COM13", silent_station(), 13);
    add_station("COM1", confirming_station(), 1);
    assign(13, "COM13");
    assign(1, "COM1");
    run();
    EXPECT_TRUE(logged("   ❌ ГРЕШКА: Няма отговор от устройството (опит 3)"));
    const QStringList writes = calls_starting("write ");
    // writes[0] to writes[2] went to station 13 and writes[3] to station 1, so index 2 below is
    // the last failed attempt. mid(6) drops the leading "write ".
    ASSERT_EQ(writes.size(), 4);  // three attempts, then station 1
    // The failure is recorded with the values of the last command sent to the station.
    const QStringList last_attempt = writes[2].mid(6).trimmed().split(':');
    EXPECT_EQ(sync_log_rows().value(0),
              QStringLiteral("13|ERROR|%1|%2|COM13|Няма отговор от устройството (опит 3)")
                  .arg(last_attempt[1], last_attempt[3]));
    EXPECT_TRUE(sync_log_rows().value(1).startsWith("1|SUCCESS|"));
    EXPECT_TRUE(logged("\n✅ 1 устройства са успешно синхронизирани"));
    EXPECT_EQ(ui.last_status()->message, "Синхронизацията завърши");
    // One success is enough for green, even beside a failure; red needs a run without any success.
    EXPECT_EQ(ui.last_status()->color, "green");
}

TEST_F(SyncAllTest, NoSuccessEndsRed) {
    add_station("COM13", silent_station(), 13);
    assign(13, "COM13");
    // No station is added on COM404, so the availability probe refuses it and no command is
    // written for station 1.
    assign(1, "COM404");  // a port that has vanished since it was assigned
    run();
    EXPECT_TRUE(logged("   ❌ ГРЕШКА: Порт COM404 не е достъпен (зает или несъществуващ)"));
    EXPECT_TRUE(logged("\n❌ НИКОЕ УСТРОЙСТВО НЕ Е СИНХРОНИЗИРАНО"));
    EXPECT_EQ(ui.last_status()->color, "red");
    EXPECT_FALSE(ui.progress_running);
    const QStringList recorded = sync_log_rows();
    ASSERT_EQ(recorded.size(), 2);  // every outcome, a failure without any send included
    EXPECT_TRUE(recorded[0].startsWith("13|ERROR|"));
    EXPECT_TRUE(recorded[1].startsWith("1|ERROR|"));
    // Just the ends of this row are compared, since no command was sent whose values could be
    // checked in between.
    EXPECT_TRUE(recorded[1].endsWith("|COM404|Порт COM404 не е достъпен (зает или несъществуващ)"));
}

// The whole summary, line for line, for each branch: failures, partial and full success,
// a walk stopped early without failures (1 of 3), and no assignment at all.
TEST(SyncSummary, BranchesAndRecommendationsTable) {
    struct Case {
        int synced, failed, total;
        std::vector<const char*> lines;
    };
    // The headline compares synchronised with total, the advice looks at the failures. So 1 of 3
    // without failures has the partial headline (33.3%) but the "ready" advice. With 0 of 0 both
    // are equal, which gives the full-success text, and the percentage line is left out because
    // there is no total to divide by. 12 of 13 gives 92.3%.
    const Case cases[] = {
        {0,
         3,
         3,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 0",
          "Неуспешни устройства: 3", "Общо разпределени устройства: 3", "Процент успех: 0.0%",
          "\n❌ НИКОЕ УСТРОЙСТВО НЕ Е СИНХРОНИЗИРАНО",
          "\n💡 ПРЕПОРЪКИ:", "1. Проверете дали всички устройства са включени",
          "2. Уверете се, че COM портовете не се използват",
          "3. Рестартирайте проблемните устройства",
          "4. Използвайте 'Автоматично разпознаване' за да откриете реалните ID-та",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
        {2,
         1,
         3,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 2",
          "Неуспешни устройства: 1", "Общо разпределени устройства: 3", "Процент успех: 66.7%",
          "\n✅ 2 устройства са успешно синхронизирани",
          "\n💡 ПРЕПОРЪКИ:", "1. Проверете дали всички устройства са включени",
          "2. Уверете се, че COM портовете не се използват",
          "3. Рестартирайте проблемните устройства",
          "4. Използвайте 'Автоматично разпознаване' за да откриете реалните ID-та",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
        {3,
         0,
         3,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 3",
          "Неуспешни устройства: 0", "Общо разпределени устройства: 3", "Процент успех: 100.0%",
          "\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!",
          "🎯 Устройствата са готови за запис с реално време!",
          "\n💡 ПРЕПОРЪКИ:", "1. Всички устройства са готови за работа",
          "2. Поставете карта за тест - зелен светодиод = успешен запис",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
        {12,
         1,
         13,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 12",
          "Неуспешни устройства: 1", "Общо разпределени устройства: 13", "Процент успех: 92.3%",
          "\n✅ 12 устройства са успешно синхронизирани",
          "\n💡 ПРЕПОРЪКИ:", "1. Проверете дали всички устройства са включени",
          "2. Уверете се, че COM портовете не се използват",
          "3. Рестартирайте проблемните устройства",
          "4. Използвайте 'Автоматично разпознаване' за да откриете реалните ID-та",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
        {1,
         0,
         3,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 1",
          "Неуспешни устройства: 0", "Общо разпределени устройства: 3", "Процент успех: 33.3%",
          "\n✅ 1 устройства са успешно синхронизирани",
          "\n💡 ПРЕПОРЪКИ:", "1. Всички устройства са готови за работа",
          "2. Поставете карта за тест - зелен светодиод = успешен запис",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
        {0,
         0,
         0,
         {"\n============================================================",
          "📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА",
          "============================================================",
          "Време на синхронизация: 10:20:30", "Успешно синхронизирани устройства: 0",
          "Неуспешни устройства: 0", "Общо разпределени устройства: 0",
          "\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!",
          "🎯 Устройствата са готови за запис с реално време!",
          "\n💡 ПРЕПОРЪКИ:", "1. Всички устройства са готови за работа",
          "2. Поставете карта за тест - зелен светодиод = успешен запис",
          "\n📁 Експортираните файлове се записват в:", "   • TXT: exports/",
          "   • PDF: exports/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.synced).arg(c.total).toStdString());
        QStringList expected;
        for (const char* line : c.lines) expected << QString::fromUtf8(line);
        // The time is passed in as text, so the expected lines do not depend on a clock.
        EXPECT_EQ(sync_summary_lines(c.synced, c.failed, c.total, "10:20:30"), expected);
    }
}

// After the summary the stations of the course that did not get the time are named: those
// whose time-set failed (here a station that restarts at every command, which once counted
// as set) and those never assigned; a count of 100 % can no longer hide them.
TEST_F(SyncAllTest, TheSummaryNamesEveryStationOfTheCourseThatDidNotGetTheTime) {
    add_station("COM13", confirming_station(), 13);
    add_station("COM5", answering_station("WRITER_READY:5\r\n"), 5);
    assign(13, "COM13");
    assign(5, "COM5");

    run();

    EXPECT_TRUE(ui.log.contains("Успешно синхронизирани устройства: 1"));
    EXPECT_TRUE(ui.log.contains("Неуспешни устройства: 1"));
    // The last two log entries, in this order: failed, then unassigned. The unassigned stations
    // come in route order, with 14 between 4 and 5, and together with stations 13 and 5 they make
    // up the course of 13.
    EXPECT_EQ(ui.log.mid(ui.log.size() - 2),
              (QStringList{"\n❌ Не са синхронизирани (грешка): Device 5",
                           "⚠️ Не са разпределени (не им е изпратено време): Device 1, Device 2, "
                           "Device 3, Device 4, МФ14, Device 6, Device 7, Device 8, Device 9, "
                           "Device 10, Финал (15)"}));
}

TEST(SyncAllSummary, UnreachedStationLinesOnlyWhenSomeoneIsLeft) {
    // The first list holds the failed stations, the second the unassigned ones; an empty list adds
    // no line. The blank line before the block belongs to whichever line comes first, so the
    // unassigned line starts with "\n" here but not after a failure line.
    EXPECT_EQ(unreached_station_lines({}, {}), QStringList{});
    EXPECT_EQ(unreached_station_lines({}, {15}),
              QStringList{"\n⚠️ Не са разпределени (не им е изпратено време): Финал (15)"});
    EXPECT_EQ(unreached_station_lines({13, 14}, {}),
              QStringList{"\n❌ Не са синхронизирани (грешка): Старт (13), МФ14"});
}

}  // namespace
}  // namespace vedrikon::testing
