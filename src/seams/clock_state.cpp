#include "seams/clock_state.h"

namespace vedrikon {

ClockStatus clock_status_from_time_service(const TimeServiceFacts& facts) {
    using Service = TimeServiceFacts::Service;
    // A day's grace beyond the weekly sync: a laptop that missed one run is not yet adrift.
    const auto overdue = time_service_sync_period + std::chrono::hours(24);
    if (facts.service == Service::disabled) return {ClockSync::unsynchronised, std::nullopt};
    if (facts.since_last_sync) {
        if (*facts.since_last_sync > overdue) return {ClockSync::unsynchronised, std::nullopt};
        if (facts.service == Service::running) return {ClockSync::synchronised, std::nullopt};
    }
    if (facts.service == Service::running && facts.adjusting_clock) {
        return {ClockSync::synchronised, std::nullopt};
    }
    // A stopped service starts by itself for its weekly sync: without the time of the last
    // one nothing can be said.
    return {};
}

}  // namespace vedrikon
