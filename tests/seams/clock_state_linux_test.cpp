/*
 * Feeds made-up kernel answers to clock_status_from_kernel and compares the resulting sync state
 * and error estimate with a table. The function takes the return state, the flags and the estimate
 * as plain values, so no row touches the machine's clock.
 */
#include <gtest/gtest.h>
#include <sys/timex.h>

#include "seams/clock_state.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;

// The kernel's clock state as ntp_adjtime reports it, and what the operator is told.
TEST(OsClockState, WhatTheKernelsAnswerMeans) {
    struct Case {
        const char* name;
        int state;
        int flags;
        long estimated_error_us;
        ClockSync sync;
        std::optional<std::chrono::milliseconds> error;
    };
    // Estimates are rounded up to whole milliseconds: 4200 us gives 5 ms, 150 us gives 1 ms and
    // 2000 us stays 2 ms. Zero means no estimate, not a perfect clock. Either TIME_ERROR or
    // STA_UNSYNC alone is enough for unsynchronised, and the estimate is then dropped, as with the
    // 500 us row.
    const Case cases[] = {
        {"synchronised", TIME_OK, STA_PLL, 4200, ClockSync::synchronised, 5ms},
        {"estimate under a millisecond", TIME_OK, STA_PLL, 150, ClockSync::synchronised, 1ms},
        {"no estimate (systemd-timesyncd)", TIME_OK, STA_PLL, 0, ClockSync::synchronised,
         std::nullopt},
        {"leap second announced", TIME_INS, STA_PLL | STA_INS, 2000, ClockSync::synchronised, 2ms},
        {"unsynchronised flag", TIME_OK, STA_UNSYNC, 16'000'000, ClockSync::unsynchronised,
         std::nullopt},
        {"clock not kept (boot, no daemon)", TIME_ERROR, STA_UNSYNC, 16'000'000,
         ClockSync::unsynchronised, std::nullopt},
        {"clock not kept, flag clear", TIME_ERROR, STA_PLL, 500, ClockSync::unsynchronised,
         std::nullopt},
        {"the call failed", -1, 0, 0, ClockSync::unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        const ClockStatus status = clock_status_from_kernel(c.state, c.flags, c.estimated_error_us);
        EXPECT_EQ(status.sync, c.sync) << c.name;
        EXPECT_EQ(status.estimated_error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace vedrikon
