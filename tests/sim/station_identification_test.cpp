// Identification end to end: simulated stations on pseudo-terminals, the real Qt serial
// code and the real waits (about five seconds per port).

#include <gtest/gtest.h>

#include "sim_test_context.h"
#include "support/shared_snapshot.h"
#include "workflows/device_identification.h"

namespace vedrikon {
namespace {

using sim::FaultMode;
using testing::shared_snapshot;

TEST(SimulatedStationIdentification, SilentForeignAndDuplicateIds) {
    sim::CourseOptions options;
    for (const auto& [id, fault, wrong_id] :
         {std::tuple{2, FaultMode::silent, 0}, std::tuple{4, FaultMode::wrong_id, 3},
          std::tuple{5, FaultMode::wrong_id, 11}, std::tuple{3, FaultMode::none, 0}}) {
        sim::StationConfig config;
        config.id = id;
        config.fault = fault;
        config.wrong_id = wrong_id;
        options.stations.push_back(config);
    }
    testing::SimTestContext t(options);
    const QString silent = t.course.port_name(2);
    const QString twin = t.course.port_name(4);
    const QString foreign = t.course.port_name(5);
    const QString three = t.course.port_name(3);
    ASSERT_EQ(t.course.facility().list_ports().front().device, silent);
    ASSERT_EQ(t.course.facility().list_ports().back().device, three);

    DeviceIdentification(t.ctx).auto_discover_devices();

    // The banners went out during the first wait and were discarded: every ID came from
    // the identification request, which each station received exactly.
    for (const int id : {2, 3, 4, 5}) {
        EXPECT_EQ(t.course.station(id)->received(), "GET_ID\n") << id;
    }
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get(twin), 3);
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get(three), 3);
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get(foreign), 11);
    EXPECT_FALSE(shared_snapshot(t.state).actual_device_ids.contains(silent));
    ASSERT_EQ(shared_snapshot(t.state).discovered_devices.size(), 1u);
    EXPECT_EQ(shared_snapshot(t.state).discovered_devices.at(3).port, three)
        << "the later port's record";

    const QStringList& log = t.ui.log;
    EXPECT_TRUE(log.contains("   ⚠️ Не можа да се определи ID на устройството"));
    EXPECT_TRUE(
        log.contains("   ⚠️ Открит е ID 11, но не е в списъка с "
                     "устройства!"));
    EXPECT_EQ(log.count("   ✅ Открит ID чрез GET_ID: 3"), 2);
    EXPECT_EQ(log.count("   ✅ Разпознато устройство: Device 3 [бл:6] (ID:3)"), 2);
    EXPECT_TRUE(log.contains("   ✅ Открити устройства: 1"));
    EXPECT_TRUE(log.contains("   ✅ Запаметени ID-та: 3"));
}

}  // namespace
}  // namespace vedrikon
