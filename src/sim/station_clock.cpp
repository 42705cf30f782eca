/*
 * Computes a station's time of day from the moment it was set and compares it with the computer's
 * local time, all in fractional seconds.
 */
#include "sim/station_clock.h"

#include <cmath>
#include <ctime>

#include "seams/local_zone.h"

namespace vedrikon::sim {

namespace {

constexpr double seconds_per_day = 24.0 * 3600.0;

double wrap_day(double seconds) {
    const double wrapped = std::fmod(seconds, seconds_per_day);
    // fmod keeps the sign: -10 stays -10 and is wrapped to 86390.
    return wrapped < 0 ? wrapped + seconds_per_day : wrapped;
}

}  // namespace

double local_seconds_of_day(TimePoint now) {
    const auto since_epoch = now.time_since_epoch();
    // Rounds down even before 1970, so the fraction stays in [0, 1).
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const std::time_t t = static_cast<std::time_t>(whole.count());
    const std::tm local = system_zone().local_time(t);
    const double fraction = std::chrono::duration<double>(since_epoch - whole).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

double StationClock::seconds_of_day_at(TimePoint now) const {
    const double elapsed = std::chrono::duration<double>(now - set_at).count();
    return wrap_day(seconds_of_day + elapsed);
}

double StationClock::offset_from_local_time(TimePoint now) const {
    double offset = seconds_of_day_at(now) - local_seconds_of_day(now);
    // Across midnight: station at 5 s and computer at 86395 s give -86390, folded to 10 s ahead.
    if (offset >= seconds_per_day / 2) offset -= seconds_per_day;
    if (offset < -seconds_per_day / 2) offset += seconds_per_day;
    return offset;
}

}  // namespace vedrikon::sim
