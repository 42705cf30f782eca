#pragma once

#include <chrono>
#include <optional>

namespace vedrikon {

// Whether the computer's clock follows a time source (NTP, a GPS receiver, the domain's
// time service). Every station is given this clock's time, so the operator is told
// whether it can be trusted.
enum class ClockSync { synchronised, unsynchronised, unknown };

struct ClockStatus {
    ClockSync sync = ClockSync::unknown;
    // How far the clock may be from true time, when the system gives an estimate.
    std::optional<std::chrono::milliseconds> estimated_error;
};

// Where the clock's status comes from. Answering never blocks and never fails: what
// cannot be found out is `unknown`.
class SystemClockState {
  public:
    virtual ~SystemClockState() = default;
    virtual ClockStatus status() const = 0;
};

// The operating system's own answer (clock_state_linux.cpp, clock_state_windows.cpp).
class OsClockState final : public SystemClockState {
  public:
    ClockStatus status() const override;
};

// Linux: the kernel's clock discipline state (`ntp_adjtime`), which every time daemon
// (chrony, ntpd, systemd-timesyncd) keeps up to date. `state` is ntp_adjtime's return
// value (-1 when the call failed), `status_flags` its STA_* bits, `estimated_error_us` its
// estimated error.
ClockStatus clock_status_from_kernel(int state, int status_flags, long estimated_error_us);

// Windows: what the time service (W32Time) says through documented interfaces: the
// service control manager, the clock adjustment the service sets while it disciplines the
// clock, and the time of its last good sample.
struct TimeServiceFacts {
    enum class Service { unknown, running, stopped, disabled };
    Service service = Service::unknown;
    bool adjusting_clock = false;  // GetSystemTimeAdjustment: adjustment enabled
    std::optional<std::chrono::seconds> since_last_sync;
};

// Windows synchronises a computer outside a domain once a week.
inline constexpr std::chrono::hours time_service_sync_period{24 * 7};

ClockStatus clock_status_from_time_service(const TimeServiceFacts& facts);

}  // namespace vedrikon
