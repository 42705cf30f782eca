#pragma once

#include <ctime>
#include <optional>

namespace vedrikon {

// The rules of the local time zone: the wall-clock time of an instant and the instant of a
// wall-clock time. Every local time of the program (the time sent to a station, the
// base instant, the time stamps) goes through one of these, so tests can set the zone
// (and its daylight saving) without touching the process's environment.
class LocalZone {
  public:
    virtual ~LocalZone() = default;
    // The local calendar date and time of an instant, tm_isdst set.
    virtual std::tm local_time(std::time_t instant) const = 0;
    // The instant of a local calendar date and time, with the offset the zone's rules put in
    // force on that date (tm_isdst is ignored); nothing when the system cannot compute it.
    virtual std::optional<std::time_t> instant_of(const std::tm& local) const = 0;
};

// The operating system's zone, as the C library knows it (TZ or the system's setting).
const LocalZone& system_zone();

}  // namespace vedrikon
