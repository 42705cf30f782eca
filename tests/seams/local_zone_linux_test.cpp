#include <gtest/gtest.h>

#include "seams/local_zone.h"
#include "support/time_zone.h"

namespace vedrikon {
namespace {

using testing::TimeZone;

constexpr std::time_t utc_2025 = 1'735'689'600;  // 2025-01-01 00:00:00 UTC

// The C library's daylight-saving rules, as TZ gives them: 1 January takes its own
// offset, in both hemispheres, and the wall clock follows the change.
TEST(SystemZone, DaylightSavingRulesOfTheCLibrary) {
    std::tm new_year{};
    new_year.tm_year = 125;
    new_year.tm_mday = 1;
    {
        const TimeZone sofia("EET-2EEST,M3.5.0/3,M10.5.0/4");
        EXPECT_EQ(system_zone().instant_of(new_year), utc_2025 - 2 * 3600);
        // 2025-03-30 09:00 UTC: the clocks went forward at 03:00, it is noon in Sofia.
        const std::tm noon = system_zone().local_time(1'743'325'200);
        EXPECT_EQ(noon.tm_hour, 12);
        EXPECT_EQ(noon.tm_isdst, 1);
    }
    {
        const TimeZone sydney("AEST-10AEDT,M10.1.0,M4.1.0/3");
        EXPECT_EQ(system_zone().instant_of(new_year), utc_2025 - 11 * 3600);
    }
}

}  // namespace
}  // namespace vedrikon
