// The time-set exchange end to end: simulated stations on pseudo-terminals, the real Qt
// serial code and the real waits (about five seconds per exchange).

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <cmath>

#include "sim_test_context.h"
#include "support/station_clock_tolerance.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {
namespace {

using sim::FaultMode;
using testing::course_of;
using testing::open_descriptors;
using testing::SimTestContext;

TEST(SimulatedStationExchange, TimeSetPutsTheExactCommandOnTheWireAndSetsTheClock) {
    SimTestContext t(course_of({{13, FaultMode::none}}));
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
    EXPECT_GE(station.opens(), 1);
    // The command arrived as the second it names began: the station runs with the
    // computer's clock, about the line's lead ahead on a pseudo-terminal.
    const auto offset_ms = station.clock_offset_ms();
    ASSERT_TRUE(offset_ms);
    EXPECT_LT(std::abs(*offset_ms), testing::station_clock_tolerance_ms) << *offset_ms << " ms";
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

// Every kind of station at once, each exchange on its own thread, and no descriptor or
// lock file left behind afterwards.
TEST(SimulatedStationExchange, EveryFaultEndsCleanlyAndLeavesNothingOpen) {
    struct Case {
        int id;
        FaultMode fault;
        int device_id;  // the ID sent
        bool success;
        QString info_or_error;
    };
    const std::vector<Case> cases = {
        {1, FaultMode::none, 1, true, "Device 1"},
        {2, FaultMode::silent, 2, false, "Няма отговор от устройството (опит 1)"},
        {3, FaultMode::banner_only, 3, true, "Device 3 (готов)"},
        {4, FaultMode::late, 4, false, "Няма отговор от устройството (опит 1)"},
        {5, FaultMode::wrong_id, 11, true, "Device 11"},
        {6, FaultMode::garbage, 6, true, ""},  // noise with printable bytes: an odd answer
        {7, FaultMode::flood, 7, true, ""},
        {14, FaultMode::none, 14, true, "Device 14"},  // listed as СОМ7 in Cyrillic
    };
    sim::CourseOptions options;
    for (const Case& c : cases) {
        sim::StationConfig config;
        config.id = c.id;
        config.fault = c.fault;
        options.stations.push_back(config);
    }
    const int before_course = open_descriptors();
    std::vector<SyncResult> results(cases.size());
    {
        SimTestContext t(options);
        const int before = open_descriptors();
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
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_EQ(t.course.port_name(14), QStringLiteral(u"\u0421\u041E\u041C7"));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(results[i].success, c.success) << c.id;
            if (!c.info_or_error.isEmpty()) {
                EXPECT_EQ(c.success ? results[i].device_info : results[i].error, c.info_or_error)
                    << c.id;
            }
            EXPECT_EQ(uis[i].log.last(), "   🔒 Портът е затворен") << c.id;
        }
    }
    EXPECT_EQ(open_descriptors(), before_course);
}

TEST(SimulatedStationExchange, ManyOpeningsLeaveNoDescriptor) {
    SimTestContext t(course_of({{1, FaultMode::none}, {2, FaultMode::flood}}));
    const int before = open_descriptors();
    for (int round = 0; round < 100; ++round) {
        for (const int id : {1, 2}) {
            auto link = t.course.facility().open(t.course.port_name(id), SerialSettings{});
            link->write("GET_ID\n");
            link->flush();
            link->read(link->bytes_waiting());
            link->discard_input();
            if (round % 2 == 0) link->close();  // otherwise the destructor closes
        }
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(SimulatedStationExchange, PortUnpluggedMidExchangeFailsClosesAndDisappears) {
    SimTestContext t(course_of({{9, FaultMode::unplug}}));
    const QString port = t.course.port_name(9);
    const int before = open_descriptors();

    const SyncResult result = sync_single_device(t.ctx, 9, port);

    EXPECT_FALSE(result.success);
    EXPECT_TRUE(t.course.station(9)->unplugged());
    EXPECT_TRUE(t.ui.log.contains("   ✅ Портът е отворен успешно"));
    EXPECT_TRUE(t.ui.log.contains("   ❌ " + result.error)) << t.ui.log.join('\n').toStdString();
    EXPECT_TRUE(t.course.facility().list_ports().empty());
    EXPECT_LT(open_descriptors(), before) << "the station's own terminal is gone too";

    // Afterwards the port is simply missing.
    t.ui.log.clear();
    const SyncResult again = sync_single_device(t.ctx, 9, port);
    EXPECT_EQ(again.error, "Порт " + port + " не е достъпен (зает или несъществуващ)");
}

TEST(SimulatedStationExchange, BusyPortIsRefusedByTheLockAndNeverOpened) {
    SimTestContext t(course_of({{10, FaultMode::busy}}));
    const QString port = t.course.port_name(10);

    try {
        t.course.facility().open(port, SerialSettings{});
        ADD_FAILURE() << "a held port opened";
    } catch (const SerialError& error) {
        EXPECT_TRUE(error.message().contains("Permission error while locking the device"))
            << error.message().toStdString();
    }
    const SyncResult result = sync_single_device(t.ctx, 10, port);

    EXPECT_EQ(result.error, "Порт " + port + " не е достъпен (зает или несъществуващ)");
    EXPECT_TRUE(t.course.station(10)->received().isEmpty());

    // Stopping releases the holder's lock file.
    const QString lock_name = "LCK.." + t.course.station(10)->path().mid(5).replace('/', '_');
    t.course.stop();
    for (const QString& folder :
         {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QDir::tempPath()}) {
        EXPECT_FALSE(QDir(folder).exists(lock_name)) << folder.toStdString();
    }
}

}  // namespace
}  // namespace vedrikon
