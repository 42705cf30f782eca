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

// The operating system's own answer: on Linux the kernel's clock discipline state
// (`ntp_adjtime`), which every time daemon (chrony, ntpd, systemd-timesyncd) keeps up to
// date. On Windows `unknown`: the time service's state is only reachable through
// w32tm or an undocumented library call, neither of which is fit to ask from here.
class KernelClockState final : public SystemClockState {
  public:
    ClockStatus status() const override;
};

// What the kernel's answer means. `state` is ntp_adjtime's return value (-1 when the call
// failed), `status_flags` its STA_* bits, `estimated_error_us` its estimated error.
ClockStatus clock_status_from_kernel(int state, int status_flags, long estimated_error_us);

}  // namespace vedrikon
