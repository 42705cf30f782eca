// The time-set exchange end to end over each kind of line this platform has for simulated
// stations (pseudo-terminals through the real Qt serial code on Linux, the in-process
// cable everywhere): the real workflow, the real clock and the real waits, about five
// seconds per exchange, the exchanges of one test side by side.
#include <gtest/gtest.h>

#include <cmath>

#include "sim_test_context.h"
#include "support/exchange_expectations.h"
#include "support/station_clock_tolerance.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon::sim {
// How a line kind reads in a test's name and failure messages.
inline void PrintTo(StationTransport transport, std::ostream* out) {
    *out << (transport == StationTransport::in_process ? "in-process cable" : "pseudo-terminal");
}
}  // namespace vedrikon::sim

namespace vedrikon {
namespace {

using sim::FaultMode;
using sim::StationTransport;
using testing::SimTestContext;

std::vector<StationTransport> transports_here() {
    std::vector<StationTransport> transports{StationTransport::in_process};
    if (sim::native_station_transport() != StationTransport::in_process)
        transports.insert(transports.begin(), sim::native_station_transport());
    return transports;
}

std::string transport_name(const ::testing::TestParamInfo<StationTransport>& info) {
    return info.param == StationTransport::in_process ? "InProcess" : "PseudoTerminal";
}

class LineExchange : public ::testing::TestWithParam<StationTransport> {
  protected:
    sim::CourseOptions on_this_line(sim::CourseOptions options) const {
        options.transport = GetParam();
        return options;
    }
    // A pseudo-terminal hands a command on at once instead of in its time on the line.
    double clock_tolerance_ms() const {
        return GetParam() == StationTransport::in_process ? testing::in_process_clock_tolerance_ms
                                                          : testing::station_clock_tolerance_ms;
    }
    // Descriptors are counted where the line is made of them.
    std::optional<int> descriptors() const {
        if (GetParam() != StationTransport::pseudo_terminal) return std::nullopt;
        return testing::open_descriptors();
    }
};

TEST_P(LineExchange, TimeSetPutsTheExactCommandOnTheLineAndTheStationLandsOnTheSecond) {
    SimTestContext t(on_this_line(testing::course_of({{13, FaultMode::none}})));
    const QString port = t.course.port_name(13);

    const SyncResult result = sync_single_device(t.ctx, 13, port);

    ASSERT_TRUE(result.success) << result.error.toStdString();
    ASSERT_TRUE(result.sent);
    const QByteArray command = QStringLiteral("SET_TIME:%1:13:%2\r\n")
                                   .arg(result.sent->time_seconds)
                                   .arg(result.sent->unix_time)
                                   .toLatin1();
    const sim::SimulatedStation& station = *t.course.station(13);
    EXPECT_EQ(station.received(), command);
    EXPECT_GE(station.opens(), 1);  // the availability probe may be seen opening too
    EXPECT_EQ(station.restarts(), station.opens());  // every open raises DTR here
    const auto offset_ms = station.clock_offset_ms();
    ASSERT_TRUE(offset_ms);
    EXPECT_LT(std::abs(*offset_ms), clock_tolerance_ms()) << *offset_ms << " ms";
    EXPECT_EQ(result.device_info, "Device 13");
    EXPECT_EQ(t.ui.log,
              testing::healthy_time_set_log(port, 13, QString::fromLatin1(command.trimmed()),
                                            result.sent->time_seconds));
}

// Every kind of station at once, each exchange on its own thread; the same outcome on
// every line, and nothing left open afterwards.
TEST_P(LineExchange, EveryFaultEndsAsOnARealPortAndLeavesNothingOpen) {
    const std::vector<testing::FaultExchangeCase> cases = testing::fault_exchange_cases();
    const QString& unavailable = testing::port_unavailable;
    sim::CourseOptions options;
    for (const testing::FaultExchangeCase& c : cases) {
        sim::StationConfig config;
        config.id = c.id;
        config.fault = c.fault;
        options.stations.push_back(config);
    }
    const std::optional<int> before_course = descriptors();
    {
        SimTestContext t(on_this_line(options));
        const std::optional<int> before = descriptors();
        const auto port_of = [&](int id) { return t.course.port_name(id); };
        const auto outcomes = testing::exchange_side_by_side(t.ctx, cases, port_of);
        EXPECT_EQ(t.course.port_name(14), QStringLiteral(u"\u0421\u041E\u041C7"));
        testing::expect_fault_outcomes(cases, outcomes, port_of);
        // The unplugged station's port is gone from the listing and opens as a missing one.
        EXPECT_TRUE(t.course.station(8)->unplugged());
        QStringList listed;
        for (const PortInfo& port : t.course.facility().list_ports()) listed << port.device;
        EXPECT_FALSE(listed.contains(t.course.port_name(8)));
        EXPECT_EQ(sync_single_device(t.ctx, 8, t.course.port_name(8)).error,
                  unavailable.arg(t.course.port_name(8)));
        // Nothing reached the held port's station.
        EXPECT_TRUE(t.course.station(9)->received().isEmpty());
        // The unplugged station's own terminal is gone; nothing else was left open.
        if (before) {
            EXPECT_EQ(descriptors(), *before - 1);
        }
    }
    EXPECT_EQ(descriptors(), before_course);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineExchange, ::testing::ValuesIn(transports_here()),
                         transport_name);

}  // namespace
}  // namespace vedrikon
