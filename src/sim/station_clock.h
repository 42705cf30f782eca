#pragma once

#include <cstdint>

#include "seams/clock.h"

namespace vedrikon::sim {

// The clock a station was given by its last accepted time-set command: the two values and
// the moment the command's last byte arrived. Writing the seconds restarts the station's
// second (as a real-time clock chip's divider restarts when its seconds register is
// written), so its sub-second phase dates from that moment. From then on it runs with the
// computer's clock.
struct StationClock {
    int seconds_of_day = 0;
    std::int64_t unix_time = 0;
    TimePoint set_at;

    // The station's seconds of day at `now`, with fraction, wrapped into one day.
    double seconds_of_day_at(TimePoint now) const;
    // How far the station's seconds of day are from the computer's local seconds of day at
    // `now` (positive: the station is ahead), folded into half a day either way.
    double offset_from_local_time(TimePoint now) const;
};

// The computer's local seconds since midnight at `now`, with fraction.
double local_seconds_of_day(TimePoint now);

}  // namespace vedrikon::sim
