#pragma once

#include "model/app_state.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"

#include <cstdint>
#include <optional>

namespace vedrikon {

// data/rfid_database.db: one connection for the life of the process, shared by every
// thread under the database lock.
class DeviceDatabase {
public:
    DeviceDatabase(AppState& state, const Clock& clock) : state_(state), clock_(clock) {}

    bool setup_database(Prompter& prompter);
    void update_device_in_db(Reporter& reporter, int device_id, const QString& com_port,
                             const QString& device_info, int time_seconds,
                             std::int64_t unix_time, bool verified = false,
                             std::optional<int> actual_id = std::nullopt);
    void log_sync_error(int device_id, const QString& com_port, int time_seconds,
                        std::int64_t unix_time, const QString& error_message);
    void load_statistics(View& view);
    void update_database(Reporter& reporter);
    void close();

private:
    AppState& state_;
    const Clock& clock_;
};

}  // namespace vedrikon
