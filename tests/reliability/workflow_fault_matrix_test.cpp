// Every station fault against the workflows that walk the assigned stations: the faulty
// station sits between two healthy ones. Nothing escapes, every port is closed, every
// station's outcome is recorded exactly once, and the walk reaches its final status.

#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/sync_all.h"

#include <gtest/gtest.h>

#include "reliability/station_faults.h"
#include "workflows/workflow_fixture.h"

namespace vedrikon {
namespace {

using testing::Fault;
using testing::faults;

// One fresh course per fault: the faulty station on COM4 between two healthy ones.
class Course final : public testing::WorkflowTest {
public:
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
    void TestBody() override {}

    // sync_logs rows per device ID.
    static std::map<QString, int> rows_per_device() {
        std::map<QString, int> count;
        for (const QStringList& row : rows("SELECT device_id FROM sync_logs")) ++count[row[0]];
        return count;
    }

    using WorkflowTest::ctx;
    using WorkflowTest::serial;
    using WorkflowTest::ui;
};

TEST(WorkflowFaultMatrix, SyncAllRecordsEveryStationOnce) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        ASSERT_NO_THROW(perform_sync_thread(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        EXPECT_EQ(Course::rows_per_device(), (std::map<QString, int>{{"3", 1}, {"4", 1}, {"5", 1}}));
        ASSERT_TRUE(c.ui.last_status().has_value());
        EXPECT_EQ(c.ui.last_status()->color, QStringLiteral("green"));  // the neighbours succeeded
        EXPECT_FALSE(c.ui.progress_running);
    }
}

TEST(WorkflowFaultMatrix, BulkUpdateRecordsEachStationAtMostOnceAndGoesOn) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        ASSERT_NO_THROW(update_all_devices_time(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        const auto counts = Course::rows_per_device();
        for (const auto& [device, count] : counts) EXPECT_EQ(count, 1) << device.toStdString();
        EXPECT_EQ(counts.count("3"), 1u);
        EXPECT_EQ(counts.count("5"), 1u);
        ASSERT_TRUE(c.ui.last_status().has_value());
    }
}

TEST(WorkflowFaultMatrix, ConnectionTestGoesOnPastTheFault) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        Course c(fault);
        ASSERT_NO_THROW(test_connections(c.ctx));
        EXPECT_EQ(c.serial.open_links(), 0);
        ASSERT_TRUE(c.ui.last_status().has_value());
    }
}

}  // namespace
}  // namespace vedrikon
