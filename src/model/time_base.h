#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "seams/clock.h"

namespace vedrikon {

// The base year and its base instant: seconds from the epoch to local midnight of
// 1 January of that year, with the time-zone offset in force on that date.
struct TimeBase {
    static constexpr int default_year = 2025;
    int base_year = default_year;
    std::int64_t base_unix_time = 0;

    // The time base of a year in the clock's zone, or nothing when local midnight of its
    // 1 January cannot be computed on this computer (a year out of the calendar's range).
    static std::optional<TimeBase> for_year(int year, const Clock& clock);
};

// Seconds elapsed since the base instant, the fraction dropped toward zero
// (negative while the base instant lies ahead).
std::int64_t get_unix_time_2025(const Clock& clock, const TimeBase& base);
// Seconds since local midnight, 0 up to but not including 86400.
int get_current_time_seconds(const Clock& clock);
// The local time now as "%H:%M:%S".
QString get_current_time_string(const Clock& clock);
// The local date and time now in the given strftime format ("%Y-%m-%d %H:%M:%S").
QString format_local_time(const Clock& clock, const char* format);
// hours:minutes:seconds, two digits at least each, hours not wrapped at 24.
QString seconds_to_time(std::int64_t seconds);

}  // namespace vedrikon
