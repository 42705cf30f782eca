#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vedrikon::testing {

// POSIX zone rules, so the tests need no time-zone database.
inline constexpr const char* zone_utc = "UTC0";

// Sets the process's local time zone for the lifetime of the object.
class TimeZone {
  public:
    explicit TimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~TimeZone() {
        saved_.empty() ? unsetenv("TZ") : setenv("TZ", saved_.c_str(), 1);
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::string saved_;
};

}  // namespace vedrikon::testing
