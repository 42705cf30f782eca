#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "model/app_state.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"

namespace vedrikon {

class SqliteConnection;

// data/rfid_database.db: one connection for the life of the process, shared by every
// thread under the database lock. Each writing operation is one transaction: a failure
// anywhere inside it leaves nothing of it stored.
class DeviceDatabase {
  public:
    // The file at state.db_path, relative to the current directory.
    DeviceDatabase(AppState& state, const Clock& clock)
        : DeviceDatabase(state, clock, state.db_path) {}
    DeviceDatabase(AppState& state, const Clock& clock, QString path);
    ~DeviceDatabase();
    DeviceDatabase(const DeviceDatabase&) = delete;
    DeviceDatabase& operator=(const DeviceDatabase&) = delete;

    // Opens the connection, creates the tables when absent and seeds the stations. A
    // failure is printed and shown in an error box; the program goes on without a usable
    // database and every later use reports its own failure.
    bool setup_database(Prompter& prompter);
    void update_device_in_db(Reporter& reporter, int device_id, const QString& com_port,
                             const QString& device_info, int time_seconds, std::int64_t unix_time,
                             bool verified = false, std::optional<int> actual_id = std::nullopt);
    void log_sync_error(int device_id, const QString& com_port, int time_seconds,
                        std::int64_t unix_time, const QString& error_message);
    // The figures of the statistics line; a failure is printed and gives nothing.
    std::optional<Statistics> load_statistics();
    // "💾 Актуал.БД": copies the assigned ports and learned IDs into the stations' rows,
    // then hands the statistics figures to the view.
    void update_database(Reporter& reporter, View& view);
    // Closes the connection for good; later uses fail and are reported by their callers.
    void close();

    const QString& path() const { return path_; }

  private:
    void create_all_devices();       // database lock held
    SqliteConnection& connection();  // database lock held; throws when there is none
    QString now_stamp() const;

    AppState& state_;
    const Clock& clock_;
    QString path_;
    std::mutex database_lock_;
    std::unique_ptr<SqliteConnection> conn_;
    bool closed_ = false;
};

// Loads the statistics figures and hands them to the view; nothing when they cannot be read.
void refresh_statistics(DeviceDatabase& database, View& view);

}  // namespace vedrikon
