#include "workflows/bulk_update.h"

#include "model/time_base.h"
#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

using BulkUpdateTest = WorkflowTest;

TEST_F(BulkUpdateTest, OneAttemptPerStationAWaitAfterEachAndTheTimeOfEachSend) {
    add_station("COM15", confirming_station(), 15);
    add_station("COM13", silent_station(), 13);
    add_station("COM6", confirming_station(), 8);
    assign(15, "COM15");
    assign(13, "COM13");
    assign(6, "COM6");
    const QString header_time = seconds_to_time(get_current_time_seconds(time));

    update_all_devices_time(ctx);

    // Before each write, the wait until its second less the line's lead (31.2 ms for the
    // 28 bytes to 13 and 15, 30.1 ms for the 27 to 8, at 9600 baud).
    QStringList sleeps = serial.calls().filter("sleep ");
    EXPECT_EQ(sleeps,
              (QStringList{"sleep 1000", "sleep 1000", "sleep 968", "sleep 3000", "sleep 2000",
                           "sleep 1000", "sleep 1000", "sleep 1", "sleep 3000", "sleep 2000",
                           "sleep 1000", "sleep 1000", "sleep 999", "sleep 3000", "sleep 2000"}));
    const QStringList writes = serial.calls().filter("write ");
    ASSERT_EQ(writes.size(), 3);  // route order, no retry for the silent start station
    EXPECT_TRUE(writes[0].contains(":13:"));
    EXPECT_TRUE(writes[1].contains(":8:"));
    EXPECT_TRUE(writes[2].contains(":15:"));
    // The header shows the time read at the start; each command carries the second it
    // arrives at. The third reads the clock 0.2 ms after its send instant for the second
    // 7 s after the second one's, so it names the next.
    EXPECT_TRUE(ui.log[2].startsWith("Ново време: " + header_time + " (UNIX 2025: "));
    EXPECT_EQ(writes[1].section(':', 1, 1).toInt() - writes[0].section(':', 1, 1).toInt(), 7);
    EXPECT_EQ(writes[2].section(':', 1, 1).toInt() - writes[1].section(':', 1, 1).toInt(), 8);

    EXPECT_TRUE(logged("\n[Старт (13)] [бл:20] Обновяване на времето..."));
    EXPECT_TRUE(logged("   📌 Използваме ID: 8"));
    EXPECT_TRUE(logged("   ❌ Грешка: Няма отговор от устройството (опит 1)"));
    EXPECT_EQ(ui.log.count("   ✅ Успешно обновено"), 2);
    EXPECT_EQ(
        ui.log.mid(ui.log.size() - 2),
        (QStringList{"\n" + QString(60, '='), "📊 РЕЗУЛТАТ: Успешно обновени: 2, Неуспешни: 1"}));
    // Successes under the station's own ID with the values it was sent; no row for the
    // station that failed.
    EXPECT_EQ(sync_log_rows(),
              (QStringList{
                  QStringLiteral("6|SUCCESS|%1|%2|COM6|NULL")
                      .arg(writes[1].section(':', 1, 1), writes[1].section(':', 3, 3).trimmed()),
                  QStringLiteral("15|SUCCESS|%1|%2|COM15|NULL")
                      .arg(writes[2].section(':', 1, 1), writes[2].section(':', 3, 3).trimmed())}));
    EXPECT_EQ(rows("SELECT actual_device_id FROM devices WHERE device_id = 6"),
              (std::vector<QStringList>{{"8"}}));
    EXPECT_EQ(ui.last_status()->message, "Обновени 2 устройства");
    EXPECT_EQ(ui.last_status()->color, "green");
    EXPECT_FALSE(ui.progress_running);
}

// Right under the new time: whether that time follows a time source.
TEST_F(BulkUpdateTest, TheHeadSaysWhetherTheComputersClockCanBeTrusted) {
    add_station("COM1", confirming_station(), 1);
    assign(1, "COM1");
    for (const ClockStateCase& c : clock_state_cases()) {
        ui.log.clear();
        clock_state.answer = c.status;
        update_all_devices_time(ctx);
        ASSERT_GE(ui.log.size(), 4) << c.name;
        EXPECT_TRUE(ui.log[2].startsWith("Ново време: ")) << c.name;
        QStringList expected;
        if (c.line) expected << *c.line;
        expected << "\n[Device 1] [бл:4] Обновяване на времето...";
        EXPECT_EQ(ui.log.mid(3, expected.size()), expected) << c.name;
    }
}

TEST_F(BulkUpdateTest, NoSuccessIsOrangeAndNothingAssignedIsRefused) {
    update_all_devices_time(ctx);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "warning");
    EXPECT_TRUE(ui.statuses.empty());

    assign(1, "COM404");
    update_all_devices_time(ctx);
    EXPECT_TRUE(logged("   ❌ Грешка: Порт COM404 не е достъпен (зает или несъществуващ)"));
    EXPECT_TRUE(serial.calls().contains("sleep 2000"));  // the wait follows the last one too
    EXPECT_EQ(ui.last_status()->message, "Неуспешно обновяване");
    EXPECT_EQ(ui.last_status()->color, "orange");
    EXPECT_TRUE(sync_log_rows().isEmpty());
}

}  // namespace
}  // namespace vedrikon::testing
