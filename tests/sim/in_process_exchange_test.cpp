// The time-set exchange over stations on the in-process cable (the simulated course where
// there are no pseudo-terminals): the real workflow, the real clock and the real waits,
// about five seconds per exchange, the exchanges of one test side by side.
#include <gtest/gtest.h>

#include <QThread>
#include <cmath>

#include "sim_test_context.h"
#include "support/station_clock_tolerance.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {
namespace {

using sim::FaultMode;
using testing::SimTestContext;

sim::CourseOptions in_process(sim::CourseOptions options) {
    // Works on its own copy, so everything else the caller chose stays as it was.
    options.transport = sim::StationTransport::in_process;
    return options;
}

TEST(InProcessExchange, TimeSetPutsTheExactCommandOnTheLineAndTheStationLandsOnTheSecond) {
    SimTestContext t(in_process(testing::course_of({{13, FaultMode::none}})));
    const QString port = t.course.port_name(13);

    const SyncResult result = sync_single_device(t.ctx, 13, port);

    ASSERT_TRUE(result.success) << result.error.toStdString();
    ASSERT_TRUE(result.sent);
    // Rebuilt from the values the exchange reports as sent, because the real clock makes them
    // differ from run to run. Comparing with everything the station received also shows that
    // nothing else was put on the line.
    const QByteArray command = QStringLiteral("SET_TIME:%1:13:%2\r\n")
                                   .arg(result.sent->time_seconds)
                                   .arg(result.sent->unix_time)
                                   .toLatin1();
    const sim::SimulatedStation& station = *t.course.station(13);
    EXPECT_EQ(station.received(), command);
    EXPECT_EQ(station.opens(), 1);
    const auto offset_ms = station.clock_offset_ms();
    // The offset may be absent, and without this assertion the next line would dereference an
    // empty optional.
    ASSERT_TRUE(offset_ms);
    EXPECT_LT(std::abs(*offset_ms), testing::in_process_clock_tolerance_ms) << *offset_ms << " ms";
    // The whole log is compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(t.ui.log,
              (QStringList{"   🔍 Опит 1: Отваряне на " + port + "...",
                           "   ✅ Портът е отворен успешно", "   📥 Получено INIT: WRITER_READY:13",
                           "   📤 Изпращане: " + QString::fromLatin1(command.trimmed()),
                           "   ⏳ Чакане за отговор...",
                           "   📥 Получен отговор: TIME_SYNC_OK:13:" +
                               seconds_to_time(result.sent->time_seconds),
                           "   ✅ Device ID съвпада: 13", "   🔒 Портът е затворен"}));
}

// Every kind of station, each exchange on its own thread, as the pseudo-terminal course
// answers them.
TEST(InProcessExchange, EveryFaultEndsAsOnARealPort) {
    struct Case {
        // Picks the station and its port, while device_id is what the exchange is asked to send.
        // They differ only in the row for station 5, which is sent 11.
        int id;
        FaultMode fault;
        int device_id;  // the ID sent
        bool success;
        QString info_or_error;  // empty: not compared
    };
    const QString unavailable = QStringLiteral("Порт %1 не е достъпен (зает или несъществуващ)");
    const std::vector<Case> cases = {
        {1, FaultMode::none, 1, true, "Device 1"},
        {2, FaultMode::silent, 2, false, "Няма отговор от устройството (опит 1)"},
        {3, FaultMode::banner_only, 3, true, "Device 3 (готов)"},
        {4, FaultMode::late, 4, false, "Няма отговор от устройството (опит 1)"},
        {5, FaultMode::wrong_id, 11, true, "Device 11"},
        {6, FaultMode::garbage, 6, true, ""},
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
    SimTestContext t(in_process(options));
    // Both vectors get their full size before a thread starts. Each thread then writes only its
    // own elements, which stay where they are, so no lock is needed.
    std::vector<SyncResult> results(cases.size());
    std::vector<testing::RecordingUi> uis(cases.size());
    std::vector<QThread*> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference, so those locals must outlive the threads, which
        // the waits below ensure.
        threads.push_back(QThread::create([&, i] {
            WorkerSleeper sleeper;
            const AppContext ctx = t.ctx.with_worker_ui(uis[i], uis[i], sleeper);
            results[i] =
                sync_single_device(ctx, cases[i].device_id, t.course.port_name(cases[i].id));
        }));
        // Started inside the loop and waited for only after it, so the exchanges overlap and the
        // test takes about as long as the slowest one.
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        // Deleting a QThread that still runs aborts the program, so the wait comes first. It also
        // guarantees that the thread's result is complete before the checks below read it.
        thread->wait();
        delete thread;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(results[i].success, c.success) << c.id << ": " << results[i].error.toStdString();
        QString expected = c.info_or_error;
        // Only the busy row carries a placeholder, and arg() on a string without one would print a
        // warning.
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(t.course.port_name(c.id));
        if (!expected.isEmpty()) {
            // A success is judged by its device info and a failure by its error text. For garbage,
            // flood and unplug the text is empty, so only the success flag is checked.
            EXPECT_EQ(c.success ? results[i].device_info : results[i].error, expected) << c.id;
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
}

}  // namespace
}  // namespace vedrikon
