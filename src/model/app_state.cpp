#include "model/app_state.h"

namespace vedrikon {

TimeBase AppState::current_time_base() const {
    std::lock_guard lock(state_lock);
    return time_base;
}

std::optional<int> AppState::learned_id(const QString& port) const {
    std::lock_guard lock(state_lock);
    return actual_device_ids.get(port);
}

int AppState::baud_rate() const {
    std::lock_guard lock(state_lock);
    const auto it = config.find("baud_rate");
    if (it == config.end() || !it->is_number_integer()) return 9600;
    return it->get<int>();
}

int AppState::retries() const {
    std::lock_guard lock(state_lock);
    return max_retries;
}

void AppState::set_time_base(const TimeBase& base) {
    std::lock_guard lock(state_lock);
    time_base = base;
}

}  // namespace vedrikon
