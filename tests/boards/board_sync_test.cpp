// The program against our station firmware on emulated boards, one exchange at a time:
// the time-set behind each bootloader, and identification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "boards/board_checks.h"
#include "boards/board_course.h"
#include "devices/station_protocol.h"
#include "model/time_base.h"
#include "support/serial_test_context.h"
#include "support/shared_snapshot.h"
#include "workflows/device_identification.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon::testing {
namespace {

class BoardTimeSet : public ::testing::TestWithParam<Bootloader> {};

// The port's opening resets the board, and its bootloader listens first; the exchange's
// settle waits must outlast it, or the bootloader swallows the command.
TEST_P(BoardTimeSet, FirstAttemptReachesTheFirmwareWholeAndSetsItsClockToTheLine) {
    BoardCourse course({BoardConfig{13, GetParam()}});
    SerialTestContext t(course.facility());
    const QString port = course.port_name(13);

    const SyncResult result = sync_single_device_with_retry(t.ctx, 13, port);

    const QString log = t.ui.log.join('\n');
    ASSERT_TRUE(result.success) << log.toStdString();
    ASSERT_TRUE(result.sent);
    EXPECT_FALSE(log.contains("Опит 2")) << log.toStdString();
    const QString time = seconds_to_time(result.sent->time_seconds);
    EXPECT_TRUE(t.ui.log.contains("   📥 Получен отговор: TIME_SYNC_OK:13:" + time))
        << log.toStdString();

    // The availability probe's opening resets the board too, and the exchange's opening
    // again: the command comes in the second.
    const BoardRecord record = course.board(13).record();
    ASSERT_EQ(record.opens.size(), 2u);
    EXPECT_EQ(record.resets.size(), 2u) << "every opening of the port resets the board";
    const QByteArray command =
        time_set_command_text(result.sent->time_seconds, 13, result.sent->unix_time).toLatin1() +
        "\r\n";
    EXPECT_EQ(record.received_in_opening(1), command);
    const auto eaten = std::find_if(record.received.begin(), record.received.end(),
                                    [](const auto& byte) { return byte.reader != "app"; });
    EXPECT_TRUE(eaten == record.received.end())
        << std::count_if(record.received.begin(), record.received.end(),
                         [](const auto& byte) { return byte.reader != "app"; })
        << " bytes of the command missed the firmware; the first reached the "
        << eaten->reader.toStdString() << " " << (eaten->ns - record.opens.back()) / 1e6
        << " ms after the opening";
    const double offset = expect_clock_set(course.board(13), time);

    // What the line saw, for the record: how long the board took to its banner and how
    // much later the command came.
    const qint64 opened = record.opens.back();
    const auto banner = std::find_if(record.sent.begin(), record.sent.end(),
                                     [&](const auto& byte) { return byte.ns > opened; });
    const auto first = std::find_if(record.received.begin(), record.received.end(),
                                    [&](const auto& byte) { return byte.ns > opened; });
    if (banner != record.sent.end() && first != record.received.end()) {
        std::printf(
            "%s: banner %.3f s after the opening, the command's first byte %.3f s, its "
            "last %.3f s; clock %+.2f ms\n",
            bootloader_name(GetParam()), (banner->ns - opened) / 1e9, (first->ns - opened) / 1e9,
            (record.received.back().ns - opened) / 1e9, offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, BoardTimeSet,
                         ::testing::Values(Bootloader::none, Bootloader::optiboot,
                                           Bootloader::atmegaboot),
                         [](const auto& info) { return std::string(bootloader_name(info.param)); });

// The banner comes within the first two seconds and is discarded; each board is found by
// its answer to the identification request.
TEST(BoardIdentification, EveryBoardIsFoundByItsAnswerWhateverItsBootloader) {
    BoardCourse course({BoardConfig{13, Bootloader::none}, BoardConfig{5, Bootloader::optiboot},
                        BoardConfig{15, Bootloader::atmegaboot}});
    SerialTestContext t(course.facility());

    DeviceIdentification(t.ctx).auto_discover_devices();

    const SharedState state = shared_snapshot(t.state);
    for (const int id : {13, 5, 15}) {
        EXPECT_EQ(state.actual_device_ids.get(course.port_name(id)), id)
            << t.ui.log.join('\n').toStdString();
        EXPECT_TRUE(t.ui.log.contains(QStringLiteral("   ✅ Открит ID чрез GET_ID: %1").arg(id)));
        const BoardRecord record = course.board(id).record();
        EXPECT_EQ(record.received_in_opening(record.opens.size() - 1), QByteArray("GET_ID\n"))
            << id;
        for (const BoardRecord::LineByte& byte : record.received) {
            EXPECT_EQ(byte.reader, "app") << id;
        }
    }
    ASSERT_TRUE(t.ui.last_status());
    EXPECT_EQ(t.ui.last_status()->message, "Открити 3 устройства");
}

}  // namespace
}  // namespace vedrikon::testing
