/*
 * Converts between UTC instants and broken-down local times by integer arithmetic alone. Both
 * directions take their offset from one lookup over the daylight-saving spans and share the
 * day-number conversions at the end of the class. Nothing changes after construction.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "seams/local_zone.h"

namespace vedrikon::testing {

// A time zone of the tests' own: a standard offset and the spans (in UTC) in which
// daylight saving adds to it. Needs no time-zone database and no environment, so it works
// the same on every platform.
class TestZone final : public LocalZone {
  public:
    struct Span {
        std::int64_t from_utc;   // first second of daylight saving
        std::int64_t until_utc;  // first second after it
    };

    // Both offsets are seconds to add to UTC, and the daylight one is the whole offset, not the
    // extra hour: 7200 and 10800 for UTC+2 with UTC+3 in summer.
    explicit TestZone(int standard_offset_s, int daylight_offset_s = 0,
                      std::vector<Span> spans = {})
        : standard_(standard_offset_s), daylight_(daylight_offset_s), spans_(std::move(spans)) {}

    int offset_at(std::int64_t utc) const {
        for (const Span& span : spans_)
            if (utc >= span.from_utc && utc < span.until_utc) return daylight_;
        return standard_;
    }

    std::tm local_time(std::time_t instant) const override {
        const std::int64_t offset = offset_at(instant);
        const std::int64_t local = static_cast<std::int64_t>(instant) + offset;
        // Floored, so that instants before 1970 keep a second of day from 0 to 86399: -1 gives day
        // -1 and second 86399.
        std::int64_t days = floor_div(local, 86'400);
        const std::int64_t second_of_day = local - days * 86'400;
        std::tm tm{};
        const auto [year, month, day] = civil_from_days(days);
        tm.tm_year = static_cast<int>(year - 1900);
        tm.tm_mon = static_cast<int>(month - 1);
        tm.tm_mday = static_cast<int>(day);
        tm.tm_hour = static_cast<int>(second_of_day / 3600);
        tm.tm_min = static_cast<int>(second_of_day % 3600 / 60);
        tm.tm_sec = static_cast<int>(second_of_day % 60);
        tm.tm_wday = static_cast<int>(floor_mod(days + 4, 7));  // 1970-01-01 was a Thursday
        tm.tm_yday = static_cast<int>(days - days_from_civil(year, 1, 1));
        tm.tm_isdst = offset != standard_ ? 1 : 0;
        return tm;
    }

    std::optional<std::time_t> instant_of(const std::tm& local) const override {
        const std::int64_t wall =
            days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86'400 +
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        // Standard time unless the wall-clock time falls in daylight saving.
        const std::int64_t standard = wall - standard_;
        // With offsets 7200 and 10800, an hour repeated in autumn yields its later, standard
        // instant. A time skipped in spring, 30 minutes into the gap, yields the instant 30
        // minutes before the change. tm_isdst is not consulted, and a value is always returned.
        if (offset_at(standard) == standard_) return static_cast<std::time_t>(standard);
        return static_cast<std::time_t>(wall - daylight_);
    }

  private:
    static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }
    static std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
        return a - floor_div(a, b) * b;
    }

    // Howard Hinnant's days/civil conversions (proleptic Gregorian calendar).
    static std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
        // Years are counted from March, which puts the leap day last: 1970-01-01 becomes day 306
        // of year 1969, and the result is 0.
        y -= m <= 2 ? 1 : 0;
        const std::int64_t era = floor_div(y, 400);
        const std::int64_t yoe = y - era * 400;
        const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146'097 + doe - 719'468;
    }
    struct Civil {
        std::int64_t year, month, day;
    };
    static Civil civil_from_days(std::int64_t z) {
        z += 719'468;
        const std::int64_t era = floor_div(z, 146'097);
        const std::int64_t doe = z - era * 146'097;
        // Takes out the leap days gone by in the era, so that dividing by 365 gives a year from 0
        // to 399.
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const std::int64_t m = mp + (mp < 10 ? 3 : -9);
        return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
    }

    int standard_;
    int daylight_;
    std::vector<Span> spans_;
};

inline const TestZone& utc_zone() {
    // Lives until the program ends, so clocks may keep its address.
    static const TestZone zone(0);
    return zone;
}

}  // namespace vedrikon::testing
