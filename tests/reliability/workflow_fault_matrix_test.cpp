// Every station fault against the workflows that walk the assigned stations: the faulty
// station sits between two healthy ones. Nothing escapes, every port is closed, every
// station's outcome is recorded exactly once, and the walk reaches its final status.

#include <gtest/gtest.h>

#include "reliability/station_faults.h"
#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/sync_all.h"
#include "workflows/workflow_fixture.h"

namespace vedrikon {
namespace {

using testing::Fault;
using testing::faults;

// One fresh course per fault: the faulty station on COM4 between two healthy ones.
class Course final : public testing::WorkflowTest {
  public:
    // The faulty station has to be COM4 with ID 4, because the fault rows name that port in their
    // error texts and that ID in their healthy replies.
    explicit Course(const Fault& fault) {
        add_station(QStringLiteral("COM3"),
                    testing::answering_station("TIME_SYNC_OK:3:1\r\nDevice ID: 3\r\n"), 3);
        add_station(QStringLiteral("COM4"), fault.station, 4);
        add_station(QStringLiteral("COM5"),
                    testing::answering_station("TIME_SYNC_OK:5:1\r\nDevice ID: 5\r\n"), 5);
        assign(3, QStringLiteral("COM3"));
        assign(4, QStringLiteral("COM4"));
        assign(5, QStringLiteral("COM5"));
    }
    // GoogleTest leaves this pure virtual. The empty body lets a Course be created as a plain
    // local object, one per fault, instead of one fixture for the whole test.
    void TestBody() override {}

    // The status column of each station's sync_logs rows, by device ID.
    static std::map<QString, QStringList> statuses_per_device() {
        // Every row is kept, in the order written, so a station recorded twice shows as a list of
        // two and an unrecorded one as a missing key; comparing whole maps catches both.
        std::map<QString, QStringList> statuses;
        for (const QStringList& row : rows("SELECT device_id, status FROM sync_logs ORDER BY id"))
            statuses[row[0]] << row[1];
        return statuses;
    }

    using WorkflowTest::ctx;
    using WorkflowTest::serial;
    using WorkflowTest::ui;
};

TEST(WorkflowFaultMatrix, SyncAllRecordsEveryStationOnce) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        // A throw here ends the whole test, leaving the remaining faults untried, while a failed
        // EXPECT lets the loop go on. The trace names the fault.
        ASSERT_NO_THROW(perform_sync_thread(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        // For example, "silent" has time_set false, giving ERROR for station 4 and 2 synchronised;
        // "garbage" has it true, giving SUCCESS and 3.
        const QString faulty = fault.expected.time_set ? "SUCCESS" : "ERROR";
        EXPECT_EQ(Course::statuses_per_device(),
                  (std::map<QString, QStringList>{
                      {"3", {"SUCCESS"}}, {"4", {faulty}}, {"5", {"SUCCESS"}}}));
        const int synced = fault.expected.time_set ? 3 : 2;
        // The log is a list of lines and contains() compares whole ones, so the wording and the
        // count must match exactly.
        EXPECT_TRUE(
            c.ui.log.contains(QStringLiteral("Успешно синхронизирани устройства: %1").arg(synced)));
        ASSERT_TRUE(c.ui.last_status().has_value());
        EXPECT_EQ(c.ui.last_status()->color, QStringLiteral("green"));  // the neighbours succeeded
        EXPECT_FALSE(c.ui.progress_running);
    }
}

TEST(WorkflowFaultMatrix, BulkUpdateRecordsOnlyItsSuccesses) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        ASSERT_NO_THROW(update_all_devices_time(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        // Unlike the full synchronisation, a failed station leaves no row here, not even an ERROR
        // one, so key 4 is added only when its time is set.
        std::map<QString, QStringList> recorded{{"3", {"SUCCESS"}}, {"5", {"SUCCESS"}}};
        if (fault.expected.time_set) recorded["4"] = QStringList{"SUCCESS"};
        EXPECT_EQ(Course::statuses_per_device(), recorded);
        const int updated = fault.expected.time_set ? 3 : 2;
        // The two numbers must add up to the three assigned stations: 3 and 0 when the time is
        // set, otherwise 2 and 1.
        EXPECT_TRUE(c.ui.log.contains(QStringLiteral("📊 РЕЗУЛТАТ: Успешно обновени: %1, "
                                                     "Неуспешни: %2")
                                          .arg(updated)
                                          .arg(3 - updated)));
        ASSERT_TRUE(c.ui.last_status().has_value());
        EXPECT_EQ(c.ui.last_status()->message,
                  QStringLiteral("Обновени %1 устройства").arg(updated));
    }
}

TEST(WorkflowFaultMatrix, ConnectionTestGoesOnPastTheFault) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        ASSERT_NO_THROW(test_connections(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        // Judged by its own column, not by time_set: "silent" fails the time exchange yet counts
        // here, giving 3/3, while "busy" gives 2/3.
        const int working = fault.expected.connection_works ? 3 : 2;
        EXPECT_TRUE(
            c.ui.log.contains(QStringLiteral("📊 РЕЗУЛТАТИ ОТ ТЕСТА: %1/3 работят").arg(working)));
        ASSERT_TRUE(c.ui.last_status().has_value());
        // One port that does not work is enough for orange, although the full synchronisation
        // stays green with the same two healthy neighbours.
        EXPECT_EQ(c.ui.last_status()->color, fault.expected.connection_works
                                                 ? QStringLiteral("green")
                                                 : QStringLiteral("orange"));
    }
}

}  // namespace
}  // namespace vedrikon
