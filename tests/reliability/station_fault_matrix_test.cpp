// Every way a station or its port misbehaves, against every operation that talks to
// ports: nothing escapes as an exception, no port is left open, every port gets its
// outcome in the log exactly once, and the run ends with a final status. The stations
// are scripted and time is virtual, so the whole matrix takes a fraction of a second;
// the same faults over real pseudo-terminals are the simulated stations' own tests.

#include <gtest/gtest.h>

#include "devices/station_protocol.h"
#include "reliability/station_faults.h"
#include "support/test_context.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {
namespace {

using testing::Fault;
using testing::faults;
using testing::port_info;
using testing::ScriptedSerial;
using testing::TestContext;

// Ports of one run: the faulty one between two healthy stations.
void add_ports(TestContext& t, const Fault& fault) {
    t.serial.add_port(port_info(QStringLiteral("COM3")),
                      testing::answering_station("TIME_SYNC_OK:3:1\r\nDevice ID: 3\r\n"));
    t.serial.add_port(port_info(QStringLiteral("COM4")), fault.station);
    t.serial.add_port(port_info(QStringLiteral("COM5")),
                      testing::answering_station("TIME_SYNC_OK:5:1\r\nDevice ID: 5\r\n"));
}

qsizetype count_containing(const QStringList& lines, const QString& text) {
    qsizetype count = 0;
    for (const QString& line : lines) count += line.contains(text) ? 1 : 0;
    return count;
}

TEST(StationFaultMatrix, TimeSetExchangeWithRetries) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        TestContext t;
        add_ports(t, fault);
        std::vector<SyncResult> results;
        for (const auto& [id, port] : {std::pair{3, "COM3"}, {4, "COM4"}, {5, "COM5"}}) {
            ASSERT_NO_THROW(results.push_back(sync_single_device_with_retry(t.ctx, id, port)));
            EXPECT_EQ(t.serial.open_links(), 0) << port;
        }
        // The faulty station never spoils its neighbours.
        EXPECT_TRUE(results[0].success);
        EXPECT_TRUE(results[2].success);
        const SyncResult& faulty = results[1];
        EXPECT_EQ(faulty.success, fault.expected.time_set);
        EXPECT_EQ(faulty.error.isEmpty(), faulty.success);
        // A success carries the values it sent, after one open; a failure tried every attempt.
        if (faulty.success) {
            EXPECT_TRUE(faulty.sent.has_value());
        }
        const qsizetype opens =
            count_containing(t.serial.calls(), QStringLiteral("open COM4 baud=9600 read=5000"));
        EXPECT_LE(opens, t.state.retries());
        if (faulty.success) {
            EXPECT_EQ(opens, 1);
        }
        EXPECT_EQ(count_containing(t.ui.log, QStringLiteral("   ⏳ Опит ")),
                  faulty.success ? 0 : t.state.retries() - 1);
    }
}

TEST(StationFaultMatrix, IdentificationRun) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        TestContext t;
        add_ports(t, fault);
        int refreshes = 0;
        ASSERT_NO_THROW(DeviceIdentification(t.ctx).auto_discover_devices([&] { ++refreshes; }));
        EXPECT_EQ(t.serial.open_links(), 0);
        EXPECT_EQ(refreshes, 1);
        ASSERT_TRUE(t.ui.last_status().has_value());
        EXPECT_EQ(t.ui.last_status()->color, QStringLiteral("green"));
        EXPECT_EQ(t.ui.progress_running, false);
        // The healthy neighbours are learned whatever their neighbour does.
        EXPECT_EQ(t.state.learned_id(QStringLiteral("COM3")), 3);
        EXPECT_EQ(t.state.learned_id(QStringLiteral("COM5")), 5);
        EXPECT_EQ(t.state.learned_id(QStringLiteral("COM4")), fault.expected.identified);
    }
}

TEST(StationFaultMatrix, PortDiagnosis) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        TestContext t;
        add_ports(t, fault);
        ASSERT_NO_THROW(PortCatalogue(t.ctx).diagnose_ports());
        EXPECT_EQ(t.serial.open_links(), 0);
        // The neighbours open; the faulty port as its row says, reported once either way.
        EXPECT_EQ(count_containing(t.ui.log, QStringLiteral("  ✅ Портът е достъпен")),
                  fault.expected.diagnosis_opens ? 3 : 2);
        EXPECT_EQ(count_containing(t.ui.log, QStringLiteral("  ❌ Портът НЕ е достъпен: ")),
                  fault.expected.diagnosis_opens ? 0 : 1);
        ASSERT_TRUE(t.ui.last_status().has_value());
        EXPECT_EQ(t.ui.last_status()->color, QStringLiteral("green"));
    }
}

}  // namespace
}  // namespace vedrikon
