// Stations that start slowly, on emulated boards: optiboot with a 2 s and a 4 s watchdog,
// a firmware that spends 1.5 s of set-up before Serial.begin (commands lost meanwhile)
// and one that spends it after (commands answered late), beside a board that starts at
// once. The whole path over them: identify, distribute, sync all. Each board is judged
// from its own record: every clock the program reports set was set by the command of that
// report, to the computer's time; a board that restarts under a command is retried.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "boards/board_checks.h"
#include "boards/board_course.h"
#include "devices/station_protocol.h"
#include "model/time_base.h"
#include "support/serial_test_context.h"
#include "support/shared_snapshot.h"
#include "workflows/assignments.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"
#include "workflows/sync_all.h"
#include "workflows/workflow_fixture.h"

namespace vedrikon::testing {
namespace {

const std::vector<BoardConfig> slow_course = {
    {13, Bootloader::none, Startup::prompt},
    {5, Bootloader::optiboot_2s, Startup::prompt},
    {7, Bootloader::optiboot_4s, Startup::prompt},
    {15, Bootloader::optiboot, Startup::slow_before_serial},
    {3, Bootloader::atmegaboot, Startup::slow_after_serial},
};

// The time-set commands a board received in its last opening of the port.
QByteArray last_opening(const BoardRecord& record) {
    return record.opens.empty() ? QByteArray()
                                : record.received_in_opening(record.opens.size() - 1);
}

TEST(BoardSlowStart, IdentifyAndSyncAllOverNormalAndSlowBoards) {
    BoardCourse course(slow_course);
    SerialTestContext t(course.facility());
    ASSERT_TRUE(t.database.setup_database(t.ui));

    PortCatalogue(t.ctx).scan_ports();
    DeviceIdentification(t.ctx).auto_discover_devices();
    const QString identification_log = t.ui.log.join('\n');
    for (const BoardConfig& board : slow_course) {
        EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get(course.port_name(board.id)),
                  board.id)
            << bootloader_name(board.bootloader) << " " << startup_name(board.startup) << "\n"
            << identification_log.toStdString();
    }
    for (const QString& line : t.ui.log) {
        if (line.contains("🔄") || line.contains("⚠️")) std::printf("%s\n", qPrintable(line));
    }
    distribute_devices(t.ctx);
    ASSERT_EQ(shared_snapshot(t.state).device_assignments.size(), slow_course.size());

    t.ui.log.clear();
    InlineWorkers workers(t.ctx);
    start_sync_all(t.ctx, [] {}, workers);
    const QString log = t.ui.log.join('\n');

    // Every station ends set, and every one the summary counts was set by the command of
    // its last attempt, to within the tolerance of the computer's clock.
    EXPECT_TRUE(t.ui.log.contains("Успешно синхронизирани устройства: 5")) << log.toStdString();
    EXPECT_TRUE(t.ui.log.contains("Неуспешни устройства: 0")) << log.toStdString();
    // The stations of the course nobody assigned are named after the summary.
    EXPECT_EQ(t.ui.log.last(),
              "\n⚠️ Не са разпределени (не им е изпратено време): Device 1, Device 2, Device 4, "
              "МФ14, Device 6, Device 8, Device 9, Device 10")
        << log.toStdString();
    static const QRegularExpression sent_time(QStringLiteral("^SET_TIME:(\\d+):"));
    for (const BoardConfig& config : slow_course) {
        SCOPED_TRACE(std::string(bootloader_name(config.bootloader)) + " " +
                     startup_name(config.startup));
        const BoardRecord record = course.board(config.id).record();
        const QByteArray command = last_opening(record);
        const auto match = sent_time.match(QString::fromLatin1(command));
        ASSERT_TRUE(match.hasMatch()) << command.toStdString();
        ASSERT_TRUE(command.endsWith("\r\n")) << command.toStdString();
        // That command reached the firmware whole and its clock setting came after it.
        for (const BoardRecord::LineByte& byte : record.received) {
            if (byte.ns >= record.opens.back()) {
                EXPECT_EQ(byte.reader, "app");
            }
        }
        ASSERT_FALSE(record.settings.empty());
        EXPECT_GT(record.settings.back().ns, record.opens.back());
        const double offset = expect_clock_set(record, config.id, config.bootloader,
                                               seconds_to_time(match.captured(1).toInt()));
        std::printf("%s, %s: %zu clock settings, the last %+.2f ms\n",
                    bootloader_name(config.bootloader), startup_name(config.startup),
                    record.settings.size(), offset);
    }
    // The board that starts at once: its first attempt, as ever, and nothing lost.
    expect_nothing_eaten(course.board(13).record(), 13);
    EXPECT_EQ(course.board(13).record().settings.size(), 1u);
    const qsizetype start = t.ui.log.indexOf(QRegularExpression("\\n\\[Старт \\(13\\)\\].*"));
    ASSERT_GE(start, 0);
    EXPECT_EQ(t.ui.log.at(start + 4), "   🔍 Опит 1: Отваряне на COM3...");
    EXPECT_EQ(t.ui.log.at(start + 5), "   ✅ Портът е отворен успешно");
    EXPECT_TRUE(t.ui.log.at(start + 6).startsWith("   📤 Изпращане: SET_TIME:"))
        << "no wait, no line before the command";
    // A board whose first command came in its bootloader: the restart is told and the
    // time sent again after its banner.
    EXPECT_TRUE(log.contains(
        "   🔄 Устройството се рестартира, докато му се изпращаше времето: изпращаме го отново"))
        << log.toStdString();
}

}  // namespace
}  // namespace vedrikon::testing
