// The time-set exchange end to end over each kind of line this platform has for simulated
// stations (pseudo-terminals through the real Qt serial code on Linux, the in-process
// cable everywhere): the real workflow, the real clock and the real waits, about five
// seconds per exchange, the exchanges of one test side by side.
#include <gtest/gtest.h>

#include <QThread>
#include <cmath>

#include "sim_test_context.h"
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
    // The banner arrives during the second wait: shown, not classified.
    EXPECT_EQ(t.ui.log,
              (QStringList{"   🔍 Опит 1: Отваряне на " + port + "...",
                           "   ✅ Портът е отворен успешно", "   📥 Получено INIT: WRITER_READY:13",
                           "   📤 Изпращане: " + QString::fromLatin1(command.trimmed()),
                           "   ⏳ Чакане за отговор...",
                           "   📥 Получен отговор: TIME_SYNC_OK:13:" +
                               seconds_to_time(result.sent->time_seconds),
                           "   ✅ Device ID съвпада: 13", "   🔒 Портът е затворен"}));
}

// Every kind of station at once, each exchange on its own thread; the same outcome on
// every line, and nothing left open afterwards.
TEST_P(LineExchange, EveryFaultEndsAsOnARealPortAndLeavesNothingOpen) {
    struct Case {
        int id;
        FaultMode fault;
        int device_id;  // the ID sent
        bool success;
        QString info_or_error;  // empty: not compared; %1: the port
    };
    const QString unavailable = QStringLiteral("Порт %1 не е достъпен (зает или несъществуващ)");
    const std::vector<Case> cases = {
        {1, FaultMode::none, 1, true, "Device 1"},
        {2, FaultMode::silent, 2, false, "Няма отговор от устройството (опит 1)"},
        {3, FaultMode::banner_only, 3, true, "Device 3 (готов)"},
        {4, FaultMode::late, 4, false, "Няма отговор от устройството (опит 1)"},
        {5, FaultMode::wrong_id, 11, true, "Device 11"},
        {6, FaultMode::garbage, 6, true, ""},  // noise with printable bytes: an odd answer
        {7, FaultMode::flood, 7, true, ""},
        {8, FaultMode::unplug, 8, false, ""},
        {9, FaultMode::busy, 9, false, unavailable},
        {14, FaultMode::none, 14, true, "Device 14"},  // listed as СОМ7 in Cyrillic
    };
    sim::CourseOptions options;
    for (const Case& c : cases) {
        sim::StationConfig config;
        config.id = c.id;
        config.fault = c.fault;
        options.stations.push_back(config);
    }
    const std::optional<int> before_course = descriptors();
    {
        SimTestContext t(on_this_line(options));
        const std::optional<int> before = descriptors();
        std::vector<SyncResult> results(cases.size());
        std::vector<testing::RecordingUi> uis(cases.size());
        std::vector<QThread*> threads;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            threads.push_back(QThread::create([&, i] {
                WorkerSleeper sleeper;
                const AppContext ctx = t.ctx.with_worker_ui(uis[i], uis[i], sleeper);
                results[i] =
                    sync_single_device(ctx, cases[i].device_id, t.course.port_name(cases[i].id));
            }));
            threads.back()->start();
        }
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
        EXPECT_EQ(t.course.port_name(14), QStringLiteral(u"\u0421\u041E\u041C7"));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(results[i].success, c.success)
                << c.id << ": " << results[i].error.toStdString();
            QString expected = c.info_or_error;
            if (expected.contains(QLatin1String("%1")))
                expected = expected.arg(t.course.port_name(c.id));
            if (!expected.isEmpty()) {
                EXPECT_EQ(c.success ? results[i].device_info : results[i].error, expected) << c.id;
            }
            if (c.fault != FaultMode::busy && c.fault != FaultMode::unplug) {
                EXPECT_EQ(uis[i].log.last(), "   🔒 Портът е затворен") << c.id;
            }
        }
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
