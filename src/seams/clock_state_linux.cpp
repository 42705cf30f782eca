#include <sys/timex.h>

#include "seams/clock_state.h"

namespace vedrikon {

ClockStatus clock_status_from_kernel(int state, int status_flags, long estimated_error_us) {
    if (state == -1) return {};
    // TIME_ERROR: the kernel itself says the clock is not being kept; STA_UNSYNC: no time
    // daemon has vouched for it (set at boot and again when a daemon stops updating).
    if (state == TIME_ERROR || (status_flags & STA_UNSYNC) != 0) {
        return {ClockSync::unsynchronised, std::nullopt};
    }
    // systemd-timesyncd leaves the estimate at 0: that is "not estimated", not "exact".
    std::optional<std::chrono::milliseconds> error;
    if (estimated_error_us > 0) {
        // Rounded up, so a fraction of a millisecond does not read as "±0 ms".
        error = std::chrono::milliseconds((estimated_error_us + 999) / 1000);
    }
    return {ClockSync::synchronised, error};
}

ClockStatus OsClockState::status() const {
    timex reading{};
    reading.modes = 0;  // read only: no privilege needed, nothing changed
    const int state = ntp_adjtime(&reading);
    return clock_status_from_kernel(state, reading.status, reading.esterror);
}

}  // namespace vedrikon
