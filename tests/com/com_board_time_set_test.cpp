// The operator's single time-set through the platform's own serial code, against station
// boards another program emulates on COM ports: on the Windows build under wine, the
// Windows link against boards on pseudo-terminals that wine lists as COM ports
// (scripts/windows_boards_test.sh starts them and sets VEDRIKON_COM_BOARDS to
// "PORT=ID ..."). Each board resets when its port is opened and may run a bootloader first.
// The boards' own records judge where their clocks landed; this side checks that the
// program saw one attempt succeed, and prints each command it sent for that judgement
// ("time-set PORT ID HH:MM:SS COMMAND"). The ports in VEDRIKON_COM_SLOW_BOARDS start
// slowly (a long bootloader): their first command may come while they restart, which the
// program must tell and then set them on a later attempt. Skipped where no boards are named.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "devices/station_protocol.h"
#include "devices/system_serial_facility.h"
#include "model/time_base.h"
#include "support/serial_test_context.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon::testing {
namespace {

std::vector<std::pair<QString, int>> boards_from_environment() {
    std::vector<std::pair<QString, int>> boards;
    const QStringList pairs =
        qEnvironmentVariable("VEDRIKON_COM_BOARDS").split(' ', Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const QStringList parts = pair.split('=');
        if (parts.size() == 2) boards.emplace_back(parts[0], parts[1].toInt());
    }
    return boards;
}

// One board after another: the program's own settle waits must outlast each board's
// bootloader, and the command must arrive as the second it names begins. A slow starter's
// restart under the first command is told, and the time is sent again once it is ready.
TEST(ComBoardTimeSet, EveryBoardIsSetOnTheFirstAttemptAndASlowStarterOnceReady) {
    const std::vector<std::pair<QString, int>> boards = boards_from_environment();
    if (boards.empty()) GTEST_SKIP() << "no boards named in VEDRIKON_COM_BOARDS";
    const QStringList slow =
        qEnvironmentVariable("VEDRIKON_COM_SLOW_BOARDS").split(' ', Qt::SkipEmptyParts);
    for (const auto& [port, id] : boards) {
        SystemSerialFacility facility;
        SerialTestContext t(facility);

        const SyncResult result = sync_single_device_with_retry(t.ctx, id, port);

        const QString log = t.ui.log.join('\n');
        const std::string where = port.toStdString() + ": " + log.toStdString();
        ASSERT_TRUE(result.success) << where;
        ASSERT_TRUE(result.sent) << where;
        if (slow.contains(port)) {
            EXPECT_EQ(log.contains(QStringLiteral("Опит 2")),
                      log.contains(QStringLiteral("   🔄 Устройството се рестартира, докато му "
                                                  "се изпращаше времето: изпращаме го отново")))
                << where;
        } else {
            EXPECT_FALSE(log.contains(QStringLiteral("Опит 2"))) << where;
        }
        // The firmware's own answer to the command: a banner alone would pass as the reply
        // of a board whose bootloader swallowed the command.
        const QString time = seconds_to_time(result.sent->time_seconds);
        EXPECT_TRUE(t.ui.log.contains(
            QStringLiteral("   📥 Получен отговор: TIME_SYNC_OK:%1:").arg(id) + time))
            << where;
        const QString command =
            time_set_command_text(result.sent->time_seconds, id, result.sent->unix_time);
        std::printf("time-set %s %d %s %s\n", qPrintable(port), id, qPrintable(time),
                    qPrintable(command));
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace vedrikon::testing
