/*
 * Converts between instants and local time with the C library's zone rules, through one stateless
 * object shared by all callers.
 */
#include <cerrno>

#include "seams/local_zone.h"

namespace vedrikon {
namespace {

class PosixZone final : public LocalZone {
  public:
    std::tm local_time(std::time_t instant) const override {
        std::tm tm{};
        localtime_r(&instant, &tm);
        return tm;
    }
    std::optional<std::time_t> instant_of(const std::tm& local) const override {
        std::tm tm = local;
        tm.tm_isdst = -1;  // let the zone rules say whether daylight saving is in force
        errno = 0;
        const std::time_t instant = std::mktime(&tm);
        // -1 is also a real instant, one second before 1970 UTC, so only errno, cleared
        // beforehand, marks failure.
        if (instant == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
        return instant;
    }
};

}  // namespace

const LocalZone& system_zone() {
    static const PosixZone zone;
    return zone;
}

}  // namespace vedrikon
