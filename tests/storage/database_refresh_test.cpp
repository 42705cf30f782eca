/*
 * Checks how update_database copies port assignments and learned IDs from the shared state into
 * the devices table. Each test prepares state or rows, calls refresh() and compares the returned
 * log lines, then the final status or the stored rows. refresh() itself checks what is common to
 * all outcomes, so the tests state just what differs. The table must be seeded beforehand, because
 * the expected lines show old values next to new ones.
 */
#include <memory>

#include "model/log_text.h"
#include "storage/database_fixture.h"

namespace vedrikon {
namespace {

using testing::DatabaseTest;

class DatabaseRefresh : public DatabaseTest {
  protected:
    void SetUp() override {
        // The base sets the clock; setup() then creates and seeds the file, so tests start with
        // every port at N/A and every actual ID at 0.
        DatabaseTest::SetUp();
        ASSERT_TRUE(setup());
    }
    // Runs "💾 Актуал.БД" on a fresh record; returns the log after its header and rule.
    QStringList refresh() {
        // A new recorder per call keeps the progress counts below at one even when a test
        // refreshes twice. It lives on in run for checks made after the return.
        run = std::make_unique<testing::RecordingUi>();
        testing::RecordingUi& ui = *run;
        ::testing::internal::CaptureStdout();
        database.update_database(ui, ui);
        ::testing::internal::GetCapturedStdout();
        EXPECT_GE(ui.log.size(), 2);
        EXPECT_EQ(ui.log.value(0), QStringLiteral("\n📊 АКТУАЛИЗАЦИЯ НА БАЗАТА ДАННИ"));
        EXPECT_EQ(ui.log.value(1), log_rule);
        EXPECT_EQ(ui.statuses.front().message, QStringLiteral("Актуализация на базата данни..."));
        EXPECT_EQ(ui.statuses.front().color, QStringLiteral("blue"));
        // The indicator stops and the statistics line is refreshed on every path.
        EXPECT_EQ(ui.progress_starts, 1);
        EXPECT_EQ(ui.progress_stops, 1);
        EXPECT_TRUE(ui.stats_text.startsWith(QStringLiteral("БазаДанни: ")));
        return ui.log.mid(2);
    }
    // Needs an earlier refresh() in the same test, as run is null until then.
    std::pair<QString, QString> final_status() const {
        return {run->statuses.back().message, run->statuses.back().color};
    }
    std::unique_ptr<testing::RecordingUi> run;  // what the last refresh reported
};

TEST_F(DatabaseRefresh, ChangesAreWrittenOnceAndASecondRefreshFindsNothing) {
    state.shared.write([&](SharedState& s) {
        s.device_assignments.set(5, QStringLiteral("COM3"));
        s.actual_device_ids.set(QStringLiteral("COM3"), 5);
    });

    EXPECT_EQ(refresh(),
              (QStringList{QStringLiteral("   Device 5 [бл:9]: N/A → COM3, ID:N/A → ID:5"),
                           QStringLiteral("\n✅ Актуализирани 1 устройства в базата данни")}));
    EXPECT_EQ(final_status(),
              std::pair(QStringLiteral("Актуализирани 1 устройства"), QStringLiteral("green")));
    // A refresh stores the port and the ID but is not a time sync, so sync_count stays 0.
    EXPECT_EQ(
        rows("SELECT com_port, actual_device_id, sync_count FROM devices WHERE device_id = 5"),
        (std::vector<QStringList>{{"COM3", "5", "0"}}));

    EXPECT_EQ(refresh(), QStringList{QStringLiteral("\nℹ️ Всички устройства вече са "
                                                    "актуализирани")});
    EXPECT_EQ(final_status(),
              std::pair(QStringLiteral("Базата данни е актуална"), QStringLiteral("green")));
}

TEST_F(DatabaseRefresh, ChangeLinesInAssignmentOrder) {
    // 1 on COM4 learned as 7; 13 keeps its port but learned nothing (its own ID is taken);
    // 14 is already up to date.
    execute(
        "UPDATE devices SET com_port = 'COM9', actual_device_id = 13 WHERE device_id = 13;"
        "UPDATE devices SET com_port = 'COM6', actual_device_id = 14 WHERE device_id = 14;"
        "UPDATE devices SET com_port = 'СОМ5', actual_device_id = 0 WHERE device_id = 2");
    // Three of the four have no learned ID and take their own number: 2 goes from N/A to 2, while
    // 13 already holds 13 and shows just its move from COM9 to COM3. The order 1, 13, 14, 2 is not
    // numeric, so sorted output would fail.
    state.shared.write([&](SharedState& s) {
        s.device_assignments.set(1, QStringLiteral("COM4"));
        s.device_assignments.set(13, QStringLiteral("COM3"));
        s.device_assignments.set(14, QStringLiteral("COM6"));
        s.device_assignments.set(2, QStringLiteral("СОМ5"));  // Cyrillic on both sides
        s.actual_device_ids.set(QStringLiteral("COM4"), 7);
    });

    EXPECT_EQ(refresh(),
              (QStringList{QStringLiteral("   Device 1 [бл:4]: N/A → COM4, ID:N/A → ID:7"),
                           QStringLiteral("   Старт (13) [бл:20]: COM9 → COM3"),
                           QStringLiteral("   Device 2 [бл:5]: ID:N/A → ID:2"),
                           QStringLiteral("\n✅ Актуализирани 3 устройства в базата данни")}));
    EXPECT_EQ(final_status(),
              std::pair(QStringLiteral("Актуализирани 3 устройства"), QStringLiteral("green")));
}

TEST_F(DatabaseRefresh, WithoutAssignmentsTheStatusStaysBlue) {
    EXPECT_EQ(refresh(), QStringList{QStringLiteral("⚠️ Няма данни за актуализация")});
    // The opening status is also the last one, since no result status follows it.
    EXPECT_EQ(run->statuses.size(), 1u);
    EXPECT_FALSE(run->progress_running);
}

TEST_F(DatabaseRefresh, AStationWithoutARowIsNotCountedAsUpdated) {
    execute("DELETE FROM devices WHERE device_id = 5");
    state.shared.write(
        [&](SharedState& s) { s.device_assignments.set(5, QStringLiteral("COM3")); });

    // The missing row is warned about but not inserted, and with nothing else changed the closing
    // line is the up-to-date one.
    EXPECT_EQ(refresh(),
              (QStringList{QStringLiteral("   ⚠️ Device 5 [бл:9]: няма запис в базата данни"),
                           QStringLiteral("\nℹ️ Всички устройства вече са "
                                          "актуализирани")}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM devices WHERE device_id = 5"), "0");
}

TEST_F(DatabaseRefresh, AFailureRollsBackEveryChangeOfTheRefresh) {
    execute(
        "CREATE TRIGGER refuse_one BEFORE UPDATE ON devices WHEN NEW.device_id = 1 "
        "BEGIN SELECT RAISE(ABORT, 'заключено'); END");
    // Station 13 is assigned first, so its row is already updated when the trigger refuses station
    // 1. The rollback has to undo that update, and no change line for 13 reaches the log.
    state.shared.write([&](SharedState& s) {
        s.device_assignments.set(13, QStringLiteral("COM3"));
        s.device_assignments.set(1, QStringLiteral("COM4"));
    });

    EXPECT_EQ(
        refresh(),
        QStringList{QStringLiteral("\n❌ Грешка при актуализация на базата данни: заключено")});
    EXPECT_EQ(final_status(),
              std::pair(QStringLiteral("Грешка при актуализация"), QStringLiteral("red")));
    EXPECT_EQ(value("SELECT com_port FROM devices WHERE device_id = 13"), "N/A");
}

}  // namespace
}  // namespace vedrikon
