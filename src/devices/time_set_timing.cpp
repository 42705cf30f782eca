#include "devices/time_set_timing.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vedrikon {

std::chrono::nanoseconds line_lead(qsizetype bytes, int baud_rate) {
    using std::chrono::nanoseconds;
    if (baud_rate < 1) return adapter_allowance;
    constexpr std::int64_t bits_per_byte = 10;
    const std::int64_t bits = static_cast<std::int64_t>(bytes) * bits_per_byte;
    const nanoseconds lead = nanoseconds(bits * std::nano::den / baud_rate) + adapter_allowance;
    return std::min<nanoseconds>(lead, max_line_lead);
}

TimedCommand time_command_to_second(
    TimePoint now, int baud_rate, const std::function<QByteArray(TimePoint second)>& command_for) {
    // The lead depends on the command's length, which depends on S (more digits later in
    // the day), so each candidate second is checked with its own command.
    TimePoint second = std::chrono::ceil<std::chrono::seconds>(now);
    for (;;) {
        QByteArray command = command_for(second);
        const TimePoint send_at = second - std::chrono::duration_cast<TimePoint::duration>(
                                               line_lead(command.size(), baud_rate));
        if (send_at >= now) return TimedCommand{second, send_at, std::move(command)};
        second += std::chrono::seconds(1);
    }
}

}  // namespace vedrikon
