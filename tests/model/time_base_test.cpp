#include "model/time_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/time_zone.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::int64_t utc_2025 = 1'735'689'600;  // 2025-01-01 00:00:00 UTC

using testing::TimeZone;
using testing::zone_utc;

constexpr const char* zone_plus_two = "XXX-2";                       // fixed UTC+2
constexpr const char* zone_sofia = "EET-2EEST,M3.5.0/3,M10.5.0/4";   // +2, +3 in summer
constexpr const char* zone_sydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";  // summer on 1 January

TimePoint at(std::int64_t epoch_seconds, int extra_ms = 0) {
    return TimePoint{seconds{epoch_seconds}} + milliseconds{extra_ms};
}

TEST(TimeBase, BaseInstantIsLocalMidnightWithTheOffsetOnThatDate) {
    struct Case {
        const char* zone;
        int year;
        std::int64_t expected;
    };
    const Case cases[] = {
        {zone_utc, 2025, utc_2025},
        {zone_plus_two, 2025, utc_2025 - 2 * 3600},
        {zone_sofia, 2025, utc_2025 - 2 * 3600},
        {zone_sydney, 2025, utc_2025 - 11 * 3600},
        {zone_utc, 2020, 1'577'836'800},
    };
    for (const Case& c : cases) {
        TimeZone zone(c.zone);
        const auto base = TimeBase::for_year(c.year);
        ASSERT_TRUE(base) << c.zone;
        EXPECT_EQ(base->base_year, c.year);
        EXPECT_EQ(base->base_unix_time, c.expected) << c.zone << " " << c.year;
    }
}

TEST(TimeBase, YearsWithoutALocalMidnightAreRefused) {
    TimeZone zone(zone_utc);
    for (int year : {0, -5, 10000, 99999}) EXPECT_FALSE(TimeBase::for_year(year)) << year;
}

TEST(TimeBase, SecondsSinceBaseTruncateTowardZero) {
    TimeZone zone(zone_plus_two);
    const TimeBase base = *TimeBase::for_year(2025);
    testing::VirtualTime clock;
    struct Case {
        std::int64_t offset_ms;
        std::int64_t expected;
    };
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
    for (const char* rule : {zone_utc, zone_plus_two, zone_sydney}) {
        TimeZone zone(rule);
        const TimeBase base = *TimeBase::for_year(2025);
        testing::VirtualTime clock(at(base.base_unix_time + 86'400 + 30, 400));
        EXPECT_EQ(get_unix_time_2025(clock, base), 86'430) << rule;
        EXPECT_EQ(get_current_time_seconds(clock), 30) << rule;
        EXPECT_EQ(get_current_time_string(clock), "00:00:30") << rule;
    }
}

TEST(TimeBase, ABaseYearNotYetBegunCountsNegative) {
    TimeZone zone(zone_sofia);
    const TimeBase base = *TimeBase::for_year(2030);
    testing::VirtualTime clock(at(utc_2025 + 100 * 86'400));
    EXPECT_LT(get_unix_time_2025(clock, base), 0);
}

TEST(TimeBase, SecondsOfDayFollowTheWallClockAcrossADaylightSavingChange) {
    TimeZone zone(zone_sofia);
    const TimeBase base = *TimeBase::for_year(2025);
    // 2025-03-30 12:00 local is 09:00 UTC: the clocks went forward at 03:00.
    const std::int64_t noon_utc = 1'743'325'200;
    testing::VirtualTime clock(at(noon_utc));
    EXPECT_EQ(get_current_time_seconds(clock), 12 * 3600);
    EXPECT_EQ(get_current_time_string(clock), "12:00:00");
    EXPECT_EQ(get_unix_time_2025(clock, base), noon_utc - base.base_unix_time);
    EXPECT_EQ((noon_utc - base.base_unix_time) % 86'400, 11 * 3600);
}

TEST(TimeBase, SecondsToTimeDoesNotWrapAtADay) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},      {59, "00:00:59"},     {3661, "01:01:01"},
        {86'399, "23:59:59"}, {86'400, "24:00:00"}, {360'000, "100:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(seconds_to_time(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace vedrikon
