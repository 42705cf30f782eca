#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vedrikon::testing {

// Sets the process's local time zone (the TZ variable the C library reads) for the
// lifetime of the object, and puts back what was there before. POSIX rules with
// daylight-saving dates ("EET-2EEST,M3.5.0/3,M10.5.0/4") work under Linux only: the
// Windows C runtime understands a name and an offset ("XXX-2") and nothing more.
class TimeZone {
  public:
    explicit TimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            had_zone_ = true;
        }
        set(rule);
    }
    ~TimeZone() { had_zone_ ? set(saved_.c_str()) : unset(); }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
#ifdef _WIN32
    static void set(const char* rule) {
        _putenv_s("TZ", rule);
        _tzset();
    }
    static void unset() {
        _putenv_s("TZ", "");  // an empty value removes the variable
        _tzset();
    }
#else
    static void set(const char* rule) {
        setenv("TZ", rule, 1);
        tzset();
    }
    static void unset() {
        unsetenv("TZ");
        tzset();
    }
#endif

    std::string saved_;
    bool had_zone_ = false;
};

}  // namespace vedrikon::testing
