// Another program holds the device database (a database browser left open with a write
// transaction) while sync all runs: every outcome waits in memory, in order, and goes in
// as soon as the database takes writes again; nothing of the run is lost.

#include <QRegularExpression>
#include <memory>

#include "workflow_fixture.h"
#include "workflows/bulk_update.h"
#include "workflows/sync_all.h"

namespace vedrikon::testing {
namespace {

using namespace std::chrono_literals;

class KeptRecordsTest : public WorkflowTest {
  protected:
    KeptRecordsTest() {
        // SQLite's own wait for the lock, shortened: the test holds it for real.
        database.set_busy_timeout(1ms);
        add_station("COM13", confirming_station(), 13);
        add_station("COM1", silent_station(), 1);
        add_station("COM2", confirming_station(), 2);
        assign(13, "COM13");
        assign(1, "COM1");
        assign(2, "COM2");
    }
    void hold() {
        other = std::make_unique<SqliteConnection>(QStringLiteral("data/rfid_database.db"));
        other->execute("BEGIN EXCLUSIVE");
    }
    void let_go() {
        if (other) other->execute("ROLLBACK");
        other.reset();
    }
    // "device|status" of every log row, in order.
    static QStringList statuses() {
        QStringList found;
        for (const QStringList& row : rows("SELECT device_id, status FROM sync_logs ORDER BY id"))
            found << row.join('|');
        return found;
    }
    std::unique_ptr<SqliteConnection> other;
};

const QStringList every_outcome{"13|SUCCESS", "1|ERROR", "2|SUCCESS"};

// Where the other program lets go: during the pause after the second station (the third
// station's record takes the two kept ones in first), after the run (the close writes
// them), never (the console names them at the close).
TEST_F(KeptRecordsTest, ALockHeldAcrossSyncAllLosesNoOutcome) {
    struct Case {
        const char* name;
        int let_go_at_pause;  // 0: after the run
        bool let_go_at_all;
    };
    for (const Case c : {Case{"during the run", 2, true}, Case{"after the run", 0, true},
                         Case{"never", 0, false}}) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case.
        database.close();
        QFile::remove(QStringLiteral("data/rfid_database.db"));
        DeviceDatabase db(state, time);
        db.set_busy_timeout(1ms);
        ::testing::internal::CaptureStdout();
        const bool opened = db.setup_database(ui);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened);
        AppContext run_ctx{state, ui, ui, ui, sleeper, time, clock_state, serial, config_file, db};
        InlineWorkers run_workers{run_ctx};
        ui.log.clear();
        ui.stats_text.clear();
        hold();
        sleeper.on_sleep = [&](std::chrono::milliseconds d) {
            const auto pauses = ui.log.count("   ⏱️ Пауза 2 секунди преди следващото устройство...");
            if (d == 2s && c.let_go_at_pause != 0 && pauses == c.let_go_at_pause) let_go();
        };
        ::testing::internal::CaptureStdout();
        start_sync_all(run_ctx, [] {}, run_workers);
        ::testing::internal::GetCapturedStdout();
        sleeper.on_sleep = nullptr;
        if (c.let_go_at_pause != 0) {
            EXPECT_EQ(statuses(), every_outcome);
            EXPECT_EQ(db.kept_record_count(), 0u);
            EXPECT_TRUE(ui.log.contains("💾 Задържаните записи са записани в базата данни: 2"));
            // The statistics line, refreshed after the kept records went in, shows the last
            // synchronisation, which the lock had held back.
            EXPECT_TRUE(ui.stats_text.startsWith(QStringLiteral("БазаДанни: 13/13 |")))
                << ui.stats_text.toStdString();
            EXPECT_FALSE(ui.stats_text.endsWith(QStringLiteral("Посл: Никога")))
                << ui.stats_text.toStdString();
        } else {
            EXPECT_EQ(db.kept_record_count(), 3u);
            EXPECT_TRUE(ui.log.contains(
                "⚠️ 3 записа чакат базата данни (database is locked); ще бъдат записани при "
                "следващия запис или при затваряне на програмата"));
            if (c.let_go_at_all) let_go();
        }
        ::testing::internal::CaptureStdout();
        db.close();
        const std::string console = ::testing::internal::GetCapturedStdout();
        let_go();
        if (c.let_go_at_all) {
            EXPECT_EQ(statuses(), every_outcome);
            // Each row keeps the moment of its outcome, not of its late writing.
            EXPECT_EQ(rows("SELECT COUNT(DISTINCT sync_time) FROM sync_logs")[0][0], "3");
        } else {
            EXPECT_EQ(statuses(), QStringList{});
            EXPECT_NE(console.find("⚠️ 3 записа не можаха да бъдат записани в базата данни "
                                   "data/rfid_database.db (database is locked):"),
                      std::string::npos)
                << console;
            EXPECT_NE(console.find("| Device 1 | COM1 |"), std::string::npos) << console;
        }
        // A kept success counts in the station's row once, like any other.
        if (c.let_go_at_all) {
            EXPECT_EQ(rows("SELECT sync_count FROM devices WHERE device_id = 2")[0][0], "1");
        }
    }
}

// The end of an operation is a chance of its own: the bulk update pauses after its last
// station, the other program lets go then, and the kept successes go in before the
// operation's last lines, without waiting for another outcome.
TEST_F(KeptRecordsTest, TheEndOfAnOperationWritesWhatWasKept) {
    hold();
    sleeper.on_sleep = [&](std::chrono::milliseconds d) {
        if (d == 2s && serial.calls().filter("write ").size() == 3) let_go();
    };
    ::testing::internal::CaptureStdout();
    update_all_devices_time(ctx);
    ::testing::internal::GetCapturedStdout();
    sleeper.on_sleep = nullptr;
    let_go();
    // The bulk update records successes only.
    EXPECT_EQ(statuses(), (QStringList{"13|SUCCESS", "2|SUCCESS"}));
    EXPECT_EQ(database.kept_record_count(), 0u);
    const qsizetype written = ui.log.indexOf("💾 Задържаните записи са записани в базата данни: 2");
    ASSERT_NE(written, -1) << ui.log.join('\n').toStdString();
    EXPECT_GT(written, ui.log.indexOf(QRegularExpression("^📊 РЕЗУЛТАТ: ")));
    EXPECT_TRUE(ui.stats_text.startsWith(QStringLiteral("БазаДанни: 13/13 |")));
}

}  // namespace
}  // namespace vedrikon::testing
