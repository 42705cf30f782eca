#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>

#include "boards/board_course.h"

namespace vedrikon::testing {

// How far a board's clock may be from the computer's once its time-set has arrived: the
// command is timed to arrive as the second it names begins, and the board's line spends
// its transmission time as a real one does; what is left is the adapter allowance the
// program adds (2 ms, a USB frame), less the firmware's half millisecond to its clock chip.
inline constexpr double board_clock_tolerance_ms = 5.0;
// The longest the command that set a board's clock may have waited in the terminal before
// the board took it up, for that clock to be judged: the board puts each byte on its line
// from the wall clock's instant it took it up, so that is how far the line's times, and
// the clock, can be off. A machine too busy to keep the board running fails on this line,
// not on the clock's. (A board that merely emulates slower than real time for a while
// falls behind the wall clock, but takes up the bytes in time and keeps their times.)
inline constexpr double board_pacing_limit_ms = 5.0;

// The last clock setting of the board with `id`: it holds `expected_time` (HH:MM:SS),
// began as the command's last byte reached the board, and is within the tolerance of the
// computer's clock. Returns the offset in ms (NaN when there was no setting).
inline double expect_clock_set(const BoardRecord& record, int id, Bootloader bootloader,
                               const QString& expected_time) {
    if (record.settings.empty()) {
        ADD_FAILURE() << "board " << id << ": its clock was never set";
        return std::nan("");
    }
    const BoardRecord::ClockSetting& setting = record.settings.back();
    const double take_up = record.take_up_gap_ms_before(setting.ns);
    EXPECT_LT(take_up, board_pacing_limit_ms)
        << "board " << id << ": its command may have waited " << take_up
        << " ms in the terminal (the board behind the wall clock by up to "
        << record.late_ms_around(setting.ns) << " ms then): the machine is too busy to judge it";
    EXPECT_EQ(setting.time, expected_time) << "board " << id;
    const BoardRecord::LineByte* last = record.last_received_before(setting.ns);
    EXPECT_TRUE(last && last->byte == '\n') << "board " << id;
    if (last) {
        EXPECT_LT(setting.ns - last->ns, 1000000)
            << "board " << id << ": set its clock " << (setting.ns - last->ns) / 1e3
            << " us after the command's last byte";
    }
    const double offset = record.clock_offset_ms(setting);
    EXPECT_LE(std::fabs(offset), board_clock_tolerance_ms)
        << "board " << id << " (" << bootloader_name(bootloader) << "): clock " << offset
        << " ms from the computer's (pacing error " << record.max_late_ms << " ms)";
    return offset;
}
inline double expect_clock_set(const EmulatedBoard& board, const QString& expected_time) {
    return expect_clock_set(board.record(), board.config().id, board.config().bootloader,
                            expected_time);
}

// No byte the computer sent went to the bootloader or to nobody: every one reached the
// station's firmware.
inline void expect_nothing_eaten(const BoardRecord& record, int id) {
    const auto eaten = std::find_if(record.received.begin(), record.received.end(),
                                    [](const auto& byte) { return byte.reader != "app"; });
    EXPECT_TRUE(eaten == record.received.end())
        << "board " << id << ": "
        << std::count_if(record.received.begin(), record.received.end(),
                         [](const auto& byte) { return byte.reader != "app"; })
        << " bytes missed the firmware; the first reached the " << eaten->reader.toStdString()
        << " at " << eaten->ns / 1e6 << " ms";
}

}  // namespace vedrikon::testing
