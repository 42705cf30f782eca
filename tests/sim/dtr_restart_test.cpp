// A station on a pseudo-terminal whose DTR is reported from outside (as the station server
// serves the Windows build under wine): it restarts when DTR rises, never on an open alone.
// Real waits of a few hundred milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "devices/system_serial_facility.h"
#include "sim/simulated_station.h"
#include "support/qstring_printer.h"

namespace vedrikon::sim {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr std::chrono::milliseconds banner_delay{150};

// What `link` receives within `limit`, ending early once it ends with `until`.
QByteArray read_for(SerialLink& link, std::chrono::milliseconds limit,
                    const QByteArray& until = {}) {
    QByteArray bytes;
    const auto deadline = Steady::now() + limit;
    while (Steady::now() < deadline) {
        if (const qint64 waiting = link.bytes_waiting()) bytes += link.read(waiting);
        if (!until.isEmpty() && bytes.endsWith(until)) break;
        std::this_thread::sleep_for(5ms);
    }
    return bytes;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = Steady::now() + 2s;
    while (!condition()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(DtrRestartingStation, RestartsWhenDtrRisesAndNeverOnAnOpenAlone) {
    StationConfig config;
    config.id = 7;
    config.banner_delay = banner_delay;
    SimulatedStation station(config, StationTransport::pseudo_terminal_with_dtr);
    SystemSerialFacility qt;
    const QByteArray banner = "WRITER_READY:7\r\n";

    // Opened without a rise: the station runs on, answering, and sends no banner.
    auto link = station.connect(station.path(), SerialSettings{}, qt);
    link->write("GET_ID\n");
    EXPECT_EQ(read_for(*link, banner_delay * 4), "Device ID: 7\r\n");
    EXPECT_EQ(station.opens(), 1);
    EXPECT_EQ(station.restarts(), 0);

    // A rise restarts it: half a command is lost, the banner comes `banner_delay` later.
    // A second "high" is no rise.
    link->write("GET_");
    ASSERT_TRUE(eventually([&] { return station.received().endsWith("GET_"); }));
    const auto raised = Steady::now();
    station.report_dtr(true);
    station.report_dtr(true);
    EXPECT_EQ(read_for(*link, 2s, banner), banner);
    EXPECT_GE(Steady::now() - raised, banner_delay);
    link->write("ID\n");
    EXPECT_EQ(read_for(*link, 2s, "\r\n"), "ERROR:UNKNOWN_COMMAND\r\n");
    EXPECT_EQ(station.restarts(), 1);

    // Low, then high again: another restart on the same opening.
    station.report_dtr(false);
    station.report_dtr(true);
    EXPECT_EQ(read_for(*link, 2s, banner), banner);
    EXPECT_EQ(station.restarts(), 2);

    // Closing lowers DTR. Reopened, with the rise reported at once, most likely before the
    // station has noticed the open: the rise belongs to that opening.
    link->close();
    std::this_thread::sleep_for(100ms);  // long enough for the station to notice
    link = station.connect(station.path(), SerialSettings{}, qt);
    station.report_dtr(true);
    EXPECT_EQ(read_for(*link, 2s, banner), banner);
    link->write("GET_ID\n");
    EXPECT_EQ(read_for(*link, 2s, "\r\n"), "Device ID: 7\r\n");
    EXPECT_EQ(station.opens(), 2);
    EXPECT_EQ(station.restarts(), 3);
    EXPECT_EQ(station.received(), "GET_ID\nGET_ID\nGET_ID\n");
}

}  // namespace
}  // namespace vedrikon::sim
