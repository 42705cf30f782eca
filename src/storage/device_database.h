#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "model/app_state.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"
#include "storage/outcome_record.h"

namespace vedrikon {

class SqliteConnection;

// data/rfid_database.db: one connection for the life of the process, shared by every
// thread under the database lock. Each writing operation is one transaction: a failure
// anywhere inside it leaves nothing of it stored.
//
// An outcome the database cannot take for now (another program holds its lock beyond the
// busy time-out, or it is read-only) is not lost: it is kept in memory, in order, and
// written, with its own time stamp, before the next outcome, at the end of the operation
// (write_kept_records) and at close. The log says when kept outcomes were written; the
// console names those that never could be.
class DeviceDatabase {
  public:
    // The file at state.db_path, relative to the current directory.
    DeviceDatabase(AppState& state, const Clock& clock)
        : DeviceDatabase(state, clock, state.db_path) {}
    DeviceDatabase(AppState& state, const Clock& clock, QString path);
    ~DeviceDatabase();
    DeviceDatabase(const DeviceDatabase&) = delete;
    DeviceDatabase& operator=(const DeviceDatabase&) = delete;

    // How long a statement waits for another program's lock (SQLite's busy time-out,
    // five seconds unless set here).
    void set_busy_timeout(std::chrono::milliseconds timeout);

    // Opens the connection, creates the tables when absent and seeds the stations. A
    // failure is printed and shown in an error box; the program goes on without a usable
    // database and every later use reports its own failure.
    bool setup_database(Prompter& prompter);
    // Why the database could not be set up at start (its file damaged, unreadable, not a
    // database): the window's line, once the welcome lines are written; nothing when it
    // was set up, or has taken an outcome since (it was only busy or write-protected).
    std::optional<QString> damage_line();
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
    // The end of an operation that recorded outcomes: writes the kept ones if the
    // database takes writes now (not tried again when it refused less than a second ago),
    // and says in the log what was written since the last such line, and what still waits.
    void write_kept_records(Reporter& reporter);
    // Outcomes kept in memory, not yet written.
    std::size_t kept_record_count();
    // Writes what is kept, if it can, then closes the connection for good; what could not
    // be written is named on the console. Later uses fail and are reported by their callers.
    void close();

    const QString& path() const { return path_; }

  private:
    // What became of an outcome handed to store.
    struct Stored {
        enum class Status { written, kept, failed } status = Status::failed;
        QString error;  // why not written
    };

    void create_all_devices();       // database lock held
    SqliteConnection& connection();  // database lock held; throws when there is none
    QString now_stamp() const;
    // The kept outcomes first, then this one; kept when the database refuses it for now.
    Stored store(const OutcomeRecord& record);
    // Database lock held: writes kept outcomes from the oldest on; false, error set, when
    // the database still refuses them. One that fails for another reason is dropped and
    // said on the console.
    bool write_kept(QString& error);
    // Database lock held: a connection SQLite opened read-only is opened again, so a file
    // made writable since is written to.
    void reopen_if_read_only();
    // The line for outcomes written since it was last said, if any (database lock held).
    std::optional<QString> take_kept_written_line();

    AppState& state_;
    const Clock& clock_;
    QString path_;
    std::mutex database_lock_;
    std::unique_ptr<SqliteConnection> conn_;
    bool closed_ = false;
    std::chrono::milliseconds busy_timeout_;
    std::optional<QString> setup_failure_;
    std::deque<OutcomeRecord> kept_;  // database lock held
    int kept_written_unsaid_ = 0;     // database lock held
    QString kept_refusal_;            // why the oldest kept outcome still waits
    TimePoint last_refusal_{};        // when the database last refused
};

// Loads the statistics figures and hands them to the view; nothing when they cannot be read.
void refresh_statistics(DeviceDatabase& database, View& view);

}  // namespace vedrikon
