// The whole operator path on simulated stations over pseudo-terminals, with the real Qt
// serial code, clock and waits (about forty seconds): scan, identify, distribute, sync all.
#include <cmath>

#include "sim/sim_test_context.h"
#include "support/shared_snapshot.h"
#include "support/station_clock_tolerance.h"
#include "workflow_fixture.h"
#include "workflows/assignments.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"
#include "workflows/sync_all.h"

namespace vedrikon::testing {
namespace {

TEST(CourseSync, ScanIdentifyDistributeAndSyncAllSetEveryClock) {
    sim::CourseOptions options = course_of({{13, sim::FaultMode::none},
                                            {7, sim::FaultMode::none},
                                            {4, sim::FaultMode::wrong_id},
                                            {15, sim::FaultMode::none}});
    options.station(4)->wrong_id = 9;  // the station on 4's port carries ID 9
    SimTestContext t(options);
    ASSERT_TRUE(t.database.setup_database(t.ui));

    PortCatalogue(t.ctx).scan_ports();
    DeviceIdentification(t.ctx).auto_discover_devices();
    distribute_devices(t.ctx);
    InlineWorkers workers(t.ctx);
    start_sync_all(t.ctx, [] {}, workers);

    EXPECT_EQ(shared_snapshot(t.state).device_assignments.size(), 4u);
    EXPECT_EQ(shared_snapshot(t.state).device_assignments.get(9), t.course.port_name(4));
    EXPECT_TRUE(
        t.ui.log.contains("\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!"));
    ASSERT_TRUE(t.ui.last_status());
    EXPECT_EQ(t.ui.last_status()->message, "Синхронизацията завърши");
    EXPECT_EQ(t.ui.last_status()->color, "green");

    // One success per station in route order, each under the ID the station carries.
    QStringList recorded;
    for (const QStringList& row :
         WorkflowTest::rows("SELECT device_id, status, com_port FROM sync_logs ORDER BY id")) {
        recorded << row.join('|');
    }
    EXPECT_EQ(recorded,
              (QStringList{
                  "13|SUCCESS|" + t.course.port_name(13), "7|SUCCESS|" + t.course.port_name(7),
                  "9|SUCCESS|" + t.course.port_name(4), "15|SUCCESS|" + t.course.port_name(15)}));
    for (const int id : {13, 7, 4, 15}) {
        const auto offset_ms = t.course.station(id)->clock_offset_ms();
        ASSERT_TRUE(offset_ms) << id;
        EXPECT_LE(std::abs(*offset_ms), testing::station_clock_tolerance_ms)
            << id << ": " << *offset_ms << " ms";
    }
}

}  // namespace
}  // namespace vedrikon::testing
