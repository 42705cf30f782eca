#include "seams/local_zone.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace vedrikon {
namespace {

using testing::TimeZone;

constexpr std::time_t utc_2025 = 1'735'689'600;  // 2025-01-01 00:00:00 UTC

std::tm local_date(int year, int month, int day, int hour = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return tm;
}

// The system's zone as the C library reads it from TZ: a name and a fixed offset, which
// every platform's C library understands.
TEST(SystemZone, FollowsAFixedOffsetSetForTheProcess) {
    struct Case {
        const char* rule;
        int offset_s;
    };
    for (const Case& c : {Case{"UTC0", 0}, Case{"XXX-2", 2 * 3600}, Case{"YYY5", -5 * 3600}}) {
        const TimeZone zone(c.rule);
        EXPECT_EQ(system_zone().instant_of(local_date(2025, 1, 1)), utc_2025 - c.offset_s)
            << c.rule;
        const std::tm noon = system_zone().local_time(utc_2025 + 12 * 3600 - c.offset_s);
        EXPECT_EQ(noon.tm_hour, 12) << c.rule;
        EXPECT_EQ(noon.tm_mday, 1) << c.rule;
        EXPECT_EQ(noon.tm_mon, 0) << c.rule;
    }
}

// Setting the zone for a test and putting it back leaves nothing behind for the next one.
TEST(SystemZone, AZoneSetForATestIsPutBackAfterIt) {
    const std::tm before = system_zone().local_time(utc_2025);
    {
        const TimeZone zone("XXX-7");
    }
    const std::tm after = system_zone().local_time(utc_2025);
    EXPECT_EQ(after.tm_hour, before.tm_hour);
    EXPECT_EQ(after.tm_mday, before.tm_mday);
}

}  // namespace
}  // namespace vedrikon
