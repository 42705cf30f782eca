#include "seams/local_zone.h"

namespace vedrikon {
namespace {

// The C runtime follows the time zone set in Windows (or TZ when it is set), with the
// daylight-saving rules Windows gives for it.
class WindowsZone final : public LocalZone {
  public:
    std::tm local_time(std::time_t instant) const override {
        std::tm tm{};
        localtime_s(&tm, &instant);
        return tm;
    }
    std::optional<std::time_t> instant_of(const std::tm& local) const override {
        std::tm tm = local;
        tm.tm_isdst = -1;
        // The runtime's mktime gives -1 for dates before 1970 and after 3000: outside the
        // range it can compute, whatever errno says.
        const std::time_t instant = std::mktime(&tm);
        if (instant == static_cast<std::time_t>(-1)) return std::nullopt;
        return instant;
    }
};

}  // namespace

const LocalZone& system_zone() {
    static const WindowsZone zone;
    return zone;
}

}  // namespace vedrikon
