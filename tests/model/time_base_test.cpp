/*
 * Checks how a base year becomes an instant, and how the clock is then read as seconds since that
 * base, as seconds of the local day and as text. Each test sets a virtual clock in a chosen zone,
 * so results depend on neither the machine's time nor its zone. A base is computed first and stays
 * fixed; some tests then move the clock relative to it.
 */
#include "model/time_base.h"

#include <gtest/gtest.h>

#include "support/test_zone.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::TestZone;

constexpr std::int64_t utc_2025 = 1'735'689'600;         // 2025-01-01 00:00:00 UTC
constexpr std::int64_t summer_day_2025 = 1'751'360'400;  // 2025-07-01 09:00:00 UTC

// Fixed UTC+2.
const TestZone zone_plus_two(2 * 3600);
// Sofia: +2, +3 from the last Sunday of March to the last Sunday of October.
const TestZone zone_sofia(2 * 3600, 3 * 3600, {{1'743'296'400, 1'761'440'400}});
// Sydney: +10, +11 from the first Sunday of October to the first Sunday of April, so daylight
// saving is in force on 1 January and not in July.
const TestZone zone_sydney(10 * 3600, 11 * 3600,
                           {{1'728'144'000, 1'743'868'800}, {1'759'593'600, 1'775'318'400}});

// Epoch seconds are UTC, whatever zone the clock is given; the extra milliseconds let a test land
// inside a second.
TimePoint at(std::int64_t epoch_seconds, int extra_ms = 0) {
    return TimePoint{seconds{epoch_seconds}} + milliseconds{extra_ms};
}

// The base instant takes the offset of 1 January, whatever the offset is on the day the
// base is computed: "today" here is a July day, when Sofia is an hour further from UTC and
// Sydney an hour nearer than on 1 January.
TEST(TimeBase, BaseInstantIsLocalMidnightWithTheOffsetOnThatDate) {
    struct Case {
        const char* name;
        // A reference lets one table mix zones through their common base without slicing them; the
        // zones must outlive the table.
        const LocalZone& zone;
        int year;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"UTC", testing::utc_zone(), 2025, utc_2025},
        {"UTC+2", zone_plus_two, 2025, utc_2025 - 2 * 3600},
        {"Sofia, summer today", zone_sofia, 2025, utc_2025 - 2 * 3600},
        {"Sydney, winter today", zone_sydney, 2025, utc_2025 - 11 * 3600},
        {"UTC, another year", testing::utc_zone(), 2020, 1'577'836'800},
    };
    for (const Case& c : cases) {
        // With the July offset the bases would be utc_2025 minus 3 hours for Sofia and minus 10
        // for Sydney, so those two rows fail if today's offset is used.
        const testing::VirtualTime clock(at(summer_day_2025), c.zone);
        const auto base = TimeBase::for_year(c.year, clock);
        ASSERT_TRUE(base) << c.name;
        EXPECT_EQ(base->base_year, c.year);
        EXPECT_EQ(base->base_unix_time, c.expected) << c.name << " " << c.year;
    }
}

TEST(TimeBase, YearsWithoutALocalMidnightAreRefused) {
    const testing::VirtualTime clock;
    // A refused year gives an empty optional, not a clamped year, so callers must test the result
    // before dereferencing it.
    for (int year : {0, -5, 10000, 99999}) EXPECT_FALSE(TimeBase::for_year(year, clock)) << year;
}

TEST(TimeBase, SecondsSinceBaseTruncateTowardZero) {
    testing::VirtualTime clock(at(utc_2025), zone_plus_two);
    const TimeBase base = *TimeBase::for_year(2025, clock);
    struct Case {
        std::int64_t offset_ms;
        std::int64_t expected;
    };
    // The negative rows tell truncation from rounding down: -999 ms gives 0, not -1, and -12,900
    // ms gives -12, not -13.
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {-999, 0},
        {-1000, -1},
        {12'900, 12},
        {-12'900, -12},
        {86'400'000 + 30'000, 86'430},
    };
    for (const Case& c : cases) {
        clock.set(at(base.base_unix_time) + milliseconds{c.offset_ms});
        EXPECT_EQ(get_unix_time_2025(clock, base), c.expected) << c.offset_ms;
    }
}

TEST(TimeBase, OneDayAndThirtySecondsAfterTheBase) {
    for (const LocalZone* zone : {static_cast<const LocalZone*>(&testing::utc_zone()),
                                  static_cast<const LocalZone*>(&zone_plus_two),
                                  static_cast<const LocalZone*>(&zone_sydney)}) {
        testing::VirtualTime clock(at(utc_2025), *zone);
        const TimeBase base = *TimeBase::for_year(2025, clock);
        // The clock now reads 00:00:30.4 on 2 January local time. No zone here changes its offset
        // between the two midnights, so the count is 86,400 + 30, and the 400 ms are dropped.
        clock.set(at(base.base_unix_time + 86'400 + 30, 400));
        EXPECT_EQ(get_unix_time_2025(clock, base), 86'430) << base.base_unix_time;
        EXPECT_EQ(get_current_time_seconds(clock), 30) << base.base_unix_time;
        EXPECT_EQ(get_current_time_string(clock), "00:00:30") << base.base_unix_time;
    }
}

TEST(TimeBase, ABaseYearNotYetBegunCountsNegative) {
    // The clock stands in April 2025, years before the 2030 base. The count runs from the base
    // passed in, despite the 2025 in the function's name, and goes below zero instead of being
    // refused.
    const testing::VirtualTime clock(at(utc_2025 + 100 * 86'400), zone_sofia);
    const TimeBase base = *TimeBase::for_year(2030, clock);
    EXPECT_LT(get_unix_time_2025(clock, base), 0);
}

TEST(TimeBase, SecondsOfDayFollowTheWallClockAcrossADaylightSavingChange) {
    // 2025-03-30 12:00 local is 09:00 UTC: the clocks went forward at 03:00.
    const std::int64_t noon_utc = 1'743'325'200;
    const testing::VirtualTime clock(at(noon_utc), zone_sofia);
    const TimeBase base = *TimeBase::for_year(2025, clock);
    EXPECT_EQ(get_current_time_seconds(clock), 12 * 3600);
    EXPECT_EQ(get_current_time_string(clock), "12:00:00");
    EXPECT_EQ(format_local_time(clock, "%Y-%m-%d %H:%M:%S"), "2025-03-30 12:00:00");
    EXPECT_EQ(get_unix_time_2025(clock, base), noon_utc - base.base_unix_time);
    // The base lies at UTC+2 and noon at UTC+3, so 7,642,800 seconds have passed: 88 days and 11
    // hours, not 12. The time of day therefore can't be taken as the remainder of the count since
    // the base.
    EXPECT_EQ((noon_utc - base.base_unix_time) % 86'400, 11 * 3600);
}

TEST(TimeBase, LocalMidnightStartsTheDay) {
    // 2025-07-01 00:00 in Sofia (summer, +3) is 2025-06-30 21:00 UTC.
    const std::int64_t midnight_utc = 1'751'317'200;
    // One second either side of midnight: the seconds of the day go from 86,399 back to 0 as the
    // date changes. Using the winter offset of +2 would put both instants an hour earlier, on 30
    // June.
    const testing::VirtualTime before(at(midnight_utc - 1), zone_sofia);
    const testing::VirtualTime after(at(midnight_utc), zone_sofia);
    EXPECT_EQ(get_current_time_seconds(before), 86'399);
    EXPECT_EQ(format_local_time(before, "%Y-%m-%d %H:%M:%S"), "2025-06-30 23:59:59");
    EXPECT_EQ(get_current_time_seconds(after), 0);
    EXPECT_EQ(format_local_time(after, "%Y%m%d_%H%M%S"), "20250701_000000");
}

TEST(TimeBase, SecondsToTimeDoesNotWrapAtADay) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Hours are not reduced modulo 24 and may outgrow two digits: 360,000 / 3,600 gives 100. A
    // duration longer than a day thus keeps its full length.
    const Case cases[] = {
        {0, "00:00:00"},      {59, "00:00:59"},     {3661, "01:01:01"},
        {86'399, "23:59:59"}, {86'400, "24:00:00"}, {360'000, "100:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(seconds_to_time(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vedrikon
