/*
 * Gives callers on any thread single values from the shared state. Each function takes the lock
 * once and returns a copy, so two calls in a row may straddle a write and disagree.
 */
#include "model/app_state.h"

namespace vedrikon {

TimeBase AppState::current_time_base() const {
    return shared.read([](const SharedState& s) { return s.time_base; });
}

std::optional<int> AppState::learned_id(const QString& port) const {
    return shared.read([&](const SharedState& s) { return s.actual_device_ids.get(port); });
}

int AppState::baud_rate() const {
    return shared.read([](const SharedState& s) { return s.config.settings().baud_rate; });
}

int AppState::retries() const {
    return shared.read([](const SharedState& s) { return s.max_retries; });
}

void AppState::set_time_base(const TimeBase& base) {
    shared.write([&](SharedState& s) { s.time_base = base; });
}

}  // namespace vedrikon
