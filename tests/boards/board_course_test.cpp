// The operator's whole path over a course of emulated boards, through the real Qt serial
// link: scan, identify, distribute, sync all, the bulk update, the connection test. Every
// board's clock is judged from the board's own record after each time-set run.
// VEDRIKON_BOARD_COUNT sets how many of the thirteen stations the course has (all of
// them when unset); the boards alternate between the two bootloaders.
#include "boards/board_course.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "boards/board_checks.h"
#include "model/time_base.h"
#include "support/serial_test_context.h"
#include "support/shared_snapshot.h"
#include "workflows/assignments.h"
#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"
#include "workflows/sync_all.h"
#include "workflows/workflow_fixture.h"

namespace vedrikon::testing {
namespace {

std::size_t course_size() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VEDRIKON_BOARD_COUNT", &ok);
    return ok && count > 0 ? static_cast<std::size_t>(std::min(count, 13)) : 13;
}

std::vector<BoardConfig> mixed_course(std::size_t count) {
    std::vector<BoardConfig> configs = route_course(count, Bootloader::optiboot);
    for (std::size_t i = 1; i < configs.size(); i += 2)
        configs[i].bootloader = Bootloader::atmegaboot;
    return configs;
}

// The time each board's last setting should carry: the one its last command named.
QString last_sent_time(const EmulatedBoard& board) {
    static const QRegularExpression command(QStringLiteral("SET_TIME:(\\d+):"));
    QString time;
    const QByteArray received = [&] {
        QByteArray bytes;
        for (const auto& byte : board.record().received) bytes.append(byte.byte);
        return bytes;
    }();
    auto matches = command.globalMatch(QString::fromLatin1(received));
    while (matches.hasNext()) time = seconds_to_time(matches.next().captured(1).toLongLong());
    return time;
}

void expect_every_clock_set(const BoardCourse& course, const char* after) {
    double worst = 0;
    for (const auto& board : course.boards()) {
        SCOPED_TRACE(after);
        const double offset = expect_clock_set(*board, last_sent_time(*board));
        if (std::fabs(offset) > std::fabs(worst)) worst = offset;
    }
    std::printf("%s: worst clock offset %.2f ms over %zu boards\n", after, worst,
                course.boards().size());
}

TEST(BoardCourse, ScanIdentifyDistributeSyncAllUpdateAndTest) {
    BoardCourse course(mixed_course(course_size()));
    SerialTestContext t(course.facility());
    ASSERT_TRUE(t.database.setup_database(t.ui));
    const std::size_t count = course.boards().size();

    PortCatalogue(t.ctx).scan_ports();
    DeviceIdentification(t.ctx).auto_discover_devices();
    distribute_devices(t.ctx);
    ASSERT_EQ(shared_snapshot(t.state).device_assignments.size(), count)
        << t.ui.log.join('\n').toStdString();

    InlineWorkers workers(t.ctx);
    start_sync_all(t.ctx, [] {}, workers);
    EXPECT_TRUE(t.ui.log.contains("\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!"))
        << t.ui.log.join('\n').toStdString();
    EXPECT_FALSE(t.ui.log.join('\n').contains("Опит 2")) << "every station on the first attempt";
    expect_every_clock_set(course, "sync all");

    t.ui.log.clear();
    update_all_devices_time(t.ctx);
    EXPECT_TRUE(t.ui.log.contains(
        QStringLiteral("📊 РЕЗУЛТАТ: Успешно обновени: %1, Неуспешни: 0").arg(count)))
        << t.ui.log.join('\n').toStdString();
    expect_every_clock_set(course, "bulk update");

    t.ui.log.clear();
    test_connections(t.ctx);
    ASSERT_TRUE(t.ui.last_status());
    EXPECT_EQ(t.ui.last_status()->message, "Всички връзки работят");
    for (const auto& board : course.boards()) {
        // The station answers from its own clock, set and running: EPOCH=1.
        const QString answer =
            QStringLiteral("   ✅ Отговор: STATUS:OK ID:%1 TIME:").arg(board->config().id);
        const auto line = std::find_if(t.ui.log.begin(), t.ui.log.end(),
                                       [&](const QString& l) { return l.startsWith(answer); });
        ASSERT_NE(line, t.ui.log.end()) << board->config().id << "\n"
                                        << t.ui.log.join('\n').toStdString();
        EXPECT_TRUE(line->endsWith(" EPOCH=1")) << line->toStdString();
    }

    double cpu = 0, seconds = 0, late = 0, gap = 0;
    for (const auto& board : course.boards()) {
        const BoardRecord record = board->record();
        cpu += record.cpu_s;
        seconds += record.paced_ns / 1e9;
        late = std::max(late, record.max_late_ms);
        for (const auto& setting : record.settings)
            gap = std::max(gap, record.take_up_gap_ms_before(setting.ns));
    }
    std::printf(
        "%zu boards: %.1f%% of a core each, pacing error at most %.2f ms, the clocks' "
        "commands taken up within %.2f ms\n",
        count, 100.0 * cpu / seconds, late, gap);
}

}  // namespace
}  // namespace vedrikon::testing
