// Judges time-sets that another program made on emulated boards, from the boards' own
// records: scripts/windows_boards_test.sh runs the Windows build under wine against boards
// whose terminals it lists as COM ports, then this with VEDRIKON_BOARD_JUDGEMENT naming a
// file of lines "ID BOOTLOADER RECORD HH:MM:SS COMMAND", one for each time-set the program
// reported. Each board must have taken the command whole, by its firmware, in one opening
// of its port (a slow starter: in the opening of the attempt reported), and its clock must
// have landed within the boards' tolerance. Not a ctest:
// skipped where no file is named.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "boards/board_checks.h"
#include "boards/board_course.h"

namespace vedrikon::testing {
namespace {

struct ReportedTimeSet {
    int id = 0;
    Bootloader bootloader = Bootloader::none;
    QString record;
    QString time;
    QByteArray command;
};

std::optional<Bootloader> bootloader_named(const QByteArray& name) {
    for (const Bootloader b : {Bootloader::none, Bootloader::optiboot, Bootloader::atmegaboot,
                               Bootloader::optiboot_2s, Bootloader::optiboot_4s}) {
        if (name == bootloader_name(b)) return b;
    }
    return std::nullopt;
}

// A bootloader that outlasts the settle waits: the board may restart under the first command.
bool starts_slowly(Bootloader bootloader) {
    return bootloader == Bootloader::optiboot_2s || bootloader == Bootloader::optiboot_4s;
}

std::vector<ReportedTimeSet> reported_time_sets(const QString& path) {
    std::vector<ReportedTimeSet> sets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return sets;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() != 5) continue;
        const std::optional<Bootloader> bootloader = bootloader_named(f[1]);
        if (!bootloader) continue;
        sets.push_back({f[0].toInt(), *bootloader, QString::fromLocal8Bit(f[2]),
                        QString::fromLatin1(f[3]), f[4]});
    }
    return sets;
}

TEST(BoardRecordJudge, EveryReportedTimeSetReachedItsFirmwareWholeAndSetItsClock) {
    const QString list = qEnvironmentVariable("VEDRIKON_BOARD_JUDGEMENT");
    if (list.isEmpty()) GTEST_SKIP() << "no time-sets named in VEDRIKON_BOARD_JUDGEMENT";
    const std::vector<ReportedTimeSet> sets = reported_time_sets(list);
    ASSERT_FALSE(sets.empty()) << "no time-set reported in " << list.toStdString();
    for (const ReportedTimeSet& set : sets) {
        const BoardRecord record = read_board_record(set.record);
        ASSERT_FALSE(record.opens.empty()) << "board " << set.id << ": its port was never opened";
        std::vector<QByteArray> carried;
        for (std::size_t n = 0; n < record.opens.size(); ++n) {
            const QByteArray bytes = record.received_in_opening(n);
            if (!bytes.isEmpty()) carried.push_back(bytes);
        }
        ASSERT_FALSE(carried.empty()) << "board " << set.id << ": nothing came";
        // The attempt reported set is the last whose bytes came, and they are its command.
        EXPECT_EQ(carried.back(), set.command + "\r\n") << "board " << set.id;
        if (starts_slowly(set.bootloader)) {
            // Earlier attempts may have gone into the bootloader; the reported one reached
            // the firmware whole, and its clock setting came after it.
            for (const BoardRecord::LineByte& byte : record.received) {
                if (byte.ns >= record.opens.back()) {
                    EXPECT_EQ(byte.reader, "app") << "board " << set.id;
                }
            }
            ASSERT_FALSE(record.settings.empty()) << "board " << set.id;
            EXPECT_GT(record.settings.back().ns, record.opens.back()) << "board " << set.id;
        } else {
            // Only one opening carried bytes to the board: one attempt, not a second.
            ASSERT_EQ(carried.size(), 1u) << "board " << set.id << ": bytes came in "
                                          << carried.size() << " openings of its port";
            expect_nothing_eaten(record, set.id);
        }
        const double offset = expect_clock_set(record, set.id, set.bootloader, set.time);

        // What the line saw, for the record.
        const qint64 opened = record.opens.back();
        const auto first = std::find_if(record.received.begin(), record.received.end(),
                                        [&](const auto& byte) { return byte.ns > opened; });
        std::printf(
            "board %d (%s): %zu openings, the command's first byte %.3f s after the "
            "last opening; clock %+.2f ms; pacing error %.2f ms\n",
            set.id, bootloader_name(set.bootloader), record.opens.size(),
            first == record.received.end() ? -1.0 : (first->ns - opened) / 1e9, offset,
            record.max_late_ms);
    }
}

}  // namespace
}  // namespace vedrikon::testing
