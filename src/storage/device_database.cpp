/*
 * Keeps the database's device rows and records each sync outcome, holding outcomes back in memory
 * while the database refuses writes. setup_database comes first: it opens the connection and
 * creates and seeds the tables. Each later outcome becomes an OutcomeRecord and goes through
 * store, which writes the waiting ones before it, so the order of events is kept. The queue, its
 * counters and the connection are shared under database_lock_; reports to the operator are made
 * after that lock is released, while console lines may be written under it. close makes the last
 * attempt, prints what still could not be written and ends the use of the object.
 */
#include "storage/device_database.h"

#include <utility>

#include "model/roster.h"
#include "model/time_base.h"
#include "seams/console.h"
#include "storage/device_schema.h"
#include "storage/sqlite_connection.h"
#include "storage/sqlite_transaction.h"

namespace vedrikon {
namespace {

QString message_of(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// "?1, ?2, ..." for the roster IDs of the active-station count.
std::string roster_placeholders() {
    // The numbers match the bind positions load_statistics uses, i + 1 for the roster entry at i:
    // three devices would give "?1, ?2, ?3".
    std::string text;
    for (std::size_t i = 1; i <= all_devices.size(); ++i)
        text += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return text;
}

QString success_description(int device_id, const QString& device_info, int time_seconds,
                            std::int64_t unix_time, std::optional<int> actual_id,
                            const std::optional<QString>& serial_number) {
    // The station's own ID is shown only when it tells something new: for station 3 an actual ID
    // of 17 adds " (ID:17)", while 3, 0 or no ID adds nothing.
    const bool other_id = actual_id && *actual_id != 0 && *actual_id != device_id;
    QString text = get_device_name(device_id) +
                   (other_id ? QStringLiteral(" (ID:%1)").arg(*actual_id) : QString()) +
                   QStringLiteral(" [бл:%1] | ").arg(get_device_block(device_id)) + device_info +
                   QStringLiteral(" | Синхронизиран на ") + seconds_to_time(time_seconds) +
                   QStringLiteral(" | UNIX(2025): ") + QString::number(unix_time);
    // The description carries at most the first eight characters of the serial number:
    // "1234567890" is shown as 12345678. The record itself keeps the full one.
    if (serial_number) text += QStringLiteral(" | SN:") + serial_number->left(8);
    return text;
}

// How long after the database refused an outcome the end of an operation tries the kept
// ones again.
constexpr std::chrono::seconds retry_after_refusal{1};

}  // namespace

DeviceDatabase::DeviceDatabase(AppState& state, const Clock& clock, QString path)
    : state_(state),
      clock_(clock),
      path_(std::move(path)),
      busy_timeout_(SqliteConnection::default_busy_timeout) {}

DeviceDatabase::~DeviceDatabase() {
    // Without close before (a test, a start that failed), kept outcomes still get their
    // last chance and, failing that, their console lines.
    if (!closed_) close();
}

// Callers hold database_lock_, and use the reference only while they do: reopen_if_read_only and
// close replace or destroy the object behind it. The two messages tell a database already closed
// from one that was not opened.
SqliteConnection& DeviceDatabase::connection() {
    if (!conn_)
        throw SqliteError(closed_ ? QStringLiteral("базата данни е затворена")
                                  : QStringLiteral("няма връзка с базата данни"));
    return *conn_;
}

// The value is remembered as well as applied, because setup_database and reopen_if_read_only pass
// it to the connections they open later. Before setup it is only remembered.
void DeviceDatabase::set_busy_timeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(database_lock_);
    busy_timeout_ = timeout;
    if (conn_) conn_->set_busy_timeout(timeout);
}

// Gives nothing when setup succeeded, and also after a failed setup once store has managed to
// write a row.
std::optional<QString> DeviceDatabase::damage_line() {
    std::lock_guard lock(database_lock_);
    if (!setup_failure_) return std::nullopt;
    return QStringLiteral(
               "⚠️ Базата данни %1 не може да бъде използвана: %2; резултатите от "
               "синхронизацията няма да бъдат записвани в нея.")
        .arg(path_, *setup_failure_);
}

// Fixed-width fields with the largest unit first, so two stamps compare as text in the same order
// as the local times they show.
QString DeviceDatabase::now_stamp() const {
    return format_local_time(clock_, "%Y-%m-%d %H:%M:%S");
}

// May be run again after a failure: an open connection is used again, and one that could not be
// opened is tried anew. After close nothing is opened, and connection() throws. A failure past the
// opening leaves the connection in place, so store can still try to write.
bool DeviceDatabase::setup_database(Prompter& prompter) {
    QString failure;
    try {
        std::lock_guard lock(database_lock_);
        if (!conn_ && !closed_) conn_ = std::make_unique<SqliteConnection>(path_, busy_timeout_);
        SqliteConnection& db = connection();
        // Each commit ends by emptying the rollback journal (truncated to nothing, then
        // flushed: FULL), not by deleting it. A size is the file's own, on the disk with
        // the file's flush on every platform; a deletion is an entry of the folder, which
        // SQLite cannot flush on Windows, so a power cut could bring the journal back and
        // roll the commit back. The journal, empty between commits, stays in data/ from
        // the first write on. The mode is not stored in the file: a database last used in
        // another mode (a journal still there from a cut is rolled back first) takes it.
        const QString in_force = [&db] {
            SqliteStatement mode = db.prepare("PRAGMA journal_mode = TRUNCATE");
            return mode.step() ? mode.text(0) : QString();
        }();
        if (in_force != QLatin1String("truncate"))
            throw SqliteError(QStringLiteral("режимът на журнала остана \"%1\" вместо \"truncate\"")
                                  .arg(in_force));
        // Set before the transaction begins, since SQLite does not change this level inside one.
        db.execute("PRAGMA synchronous = FULL");
        {
            SqliteTransaction transaction(db);
            db.execute(create_devices_table);
            db.execute(create_sync_logs_table);
            transaction.commit();
        }
        // Called after the tables are committed, as it begins a transaction of its own and SQLite
        // does not nest them.
        create_all_devices();
        console_out(QStringLiteral("✅ Базата данни е инициализирана"));
        setup_failure_.reset();
        return true;
    } catch (const std::exception& error) {
        failure = message_of(error);
    }
    setup_failure_ = failure;
    // The lock is released before the box waits for the operator.
    console_out(QStringLiteral("❌ Грешка при инициализация на базата: ") + failure);
    prompter.show_error(QStringLiteral("Грешка"),
                        QStringLiteral("Грешка при създаване на базата: ") + failure);
    return false;
}

// Runs under the lock setup_database holds and takes none itself. A station that already has a row
// keeps all its values; the seed values reach only rows that are absent.
void DeviceDatabase::create_all_devices() {
    SqliteConnection& db = connection();
    SqliteTransaction transaction(db);
    // The NOT EXISTS test keeps a restart from adding rows even when the table lost its
    // UNIQUE constraint outside this program; a deleted row is seeded again.
    SqliteStatement insert = db.prepare(
        "INSERT OR IGNORE INTO devices (device_id, device_type, com_port, description, "
        "is_active, is_start_device, is_final_device, is_intermediate_final, route_order, "
        "firmware_version, sync_count, target_block) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12 "
        "WHERE NOT EXISTS (SELECT 1 FROM devices WHERE device_id = ?1)");
    for (const SeedDevice& seed : seed_devices) {
        // ?1 stands twice in the statement, as the value to insert and in the NOT EXISTS test, so
        // this one binding serves both.
        insert.bind(1, std::int64_t{seed.device_id})
            .bind(2, QString::fromUtf8(seed.device_type))
            .bind(3, QStringLiteral("N/A"))
            .bind(4, QString::fromUtf8(seed.description))
            .bind(5, std::int64_t{1})
            .bind(6, std::int64_t{seed.is_start_device})
            .bind(7, std::int64_t{seed.is_final_device})
            .bind(8, std::int64_t{seed.is_intermediate_final})
            .bind(9, std::int64_t{seed.route_order})
            .bind(10, QString(""))
            .bind(11, std::int64_t{0})
            .bind(12, std::int64_t{seed.target_block});
        insert.run();
        // SQLite accepts new bindings only on a statement that was reset after its last step, so
        // the next station needs this.
        insert.reset();
    }
    // One commit for the whole roster means one flush to disk instead of one for each row.
    transaction.commit();
    console_out(QStringLiteral("✅ Всички устройства са създадени в базата данни"));
}

// Gathers everything the row needs before store is called, so an outcome that has to wait is later
// written with the moment and the port details of its own sync, not those of the retry.
void DeviceDatabase::update_device_in_db(Reporter& reporter, int device_id, const QString& com_port,
                                         const QString& device_info, int time_seconds,
                                         std::int64_t unix_time, bool verified,
                                         std::optional<int> actual_id) {
    const QString device_name = get_device_name(device_id);
    const int block = get_device_block(device_id);
    OutcomeRecord record;
    record.success = true;
    record.device_id = device_id;
    record.com_port = com_port;
    record.stamp = now_stamp();
    record.time_seconds = time_seconds;
    record.unix_time = unix_time;
    // The value is copied out under the shared state's lock, which is released before store takes
    // the database lock. An unknown port, a missing serial number and an empty one all become
    // nullopt, which leaves the SN part out of the description.
    record.serial_number = state_.shared.read([&](const SharedState& s) -> std::optional<QString> {
        const auto port = s.port_details.find(com_port);
        if (port == s.port_details.end() || !port->second.serial_number ||
            port->second.serial_number->isEmpty())
            return std::nullopt;
        return port->second.serial_number;
    });
    record.description = success_description(device_id, device_info, time_seconds, unix_time,
                                             actual_id, record.serial_number);
    if (actual_id) record.sent_id = *actual_id;
    record.verified = verified;

    const Stored stored = store(record);
    std::optional<QString> kept_written;
    {
        std::lock_guard lock(database_lock_);
        // store may have written waiting outcomes on the way, even when the new one was then
        // refused. Their count is fetched under the lock, but reported after it is released and
        // ahead of this outcome's own line.
        kept_written = take_kept_written_line();
    }
    if (kept_written) reporter.add_result(*kept_written);
    switch (stored.status) {
        case Stored::Status::written:
            reporter.add_result(QStringLiteral("   💾 %1 [бл:%2] е записан в базата данни")
                                    .arg(device_name)
                                    .arg(block));
            break;
        case Stored::Status::kept:
            reporter.add_result(QStringLiteral("   ⚠️ Грешка при запис на %1 в базата: %2; "
                                               "записът се пази и ще бъде записан, щом базата "
                                               "данни позволи")
                                    .arg(device_name, stored.error));
            break;
        // Unlike a kept outcome, a failed one is not queued and will not be tried again.
        case Stored::Status::failed:
            reporter.add_result(QStringLiteral("   ⚠️ Грешка при запис на %1 в базата: %2")
                                    .arg(device_name, stored.error));
            break;
    }
}

// The failed sync's counterpart of update_device_in_db: success and the description stay at their
// defaults, and problems go to the console, as there is no reporter here. Waiting outcomes that
// store writes during this call stay counted, to be announced by a later call that reports them.
void DeviceDatabase::log_sync_error(int device_id, const QString& com_port, int time_seconds,
                                    std::int64_t unix_time, const QString& error_message) {
    OutcomeRecord record;
    record.device_id = device_id;
    record.com_port = com_port;
    record.stamp = now_stamp();
    record.time_seconds = time_seconds;
    record.unix_time = unix_time;
    record.error_message = error_message;
    const Stored stored = store(record);
    if (stored.status == Stored::Status::failed)
        console_out(QStringLiteral("Грешка при запис на лог: ") + stored.error);
    else if (stored.status == Stored::Status::kept)
        console_out(QStringLiteral("Грешка при запис на лог: ") + stored.error +
                    QStringLiteral("; записът се пази"));
}

// Takes the lock itself, so callers must not hold it. Written means the row went in, kept means it
// waits in kept_, and failed means it was given up. Exceptions derived from std::exception become
// one of these results rather than reaching the sync.
DeviceDatabase::Stored DeviceDatabase::store(const OutcomeRecord& record) {
    std::lock_guard lock(database_lock_);
    try {
        // Kept outcomes go first. When the database refuses them again, the new outcome
        // waits behind them without a second busy wait.
        QString refusal;
        if (!write_kept(refusal)) {
            kept_.push_back(record);
            return {Stored::Status::kept, refusal};
        }
        write_outcome(connection(), record);
        setup_failure_.reset();  // a database that takes a row is usable after all
        return {Stored::Status::written, {}};
    } catch (const SqliteError& error) {
        // Only a refusal that may pass is worth waiting for. The conn_ test matters because
        // connection() throws the same error type: without a connection the outcome fails at once
        // instead of joining a queue that nothing could empty.
        if (error.refuses_writes_for_now() && conn_) {
            kept_.push_back(record);
            kept_refusal_ = error.message();
            last_refusal_ = clock_.now();
            return {Stored::Status::kept, error.message()};
        }
        return {Stored::Status::failed, error.message()};
    } catch (const std::exception& error) {
        return {Stored::Status::failed, message_of(error)};
    }
}

// SQLite fixes read-only access when a connection is opened, so a file that has since become
// writable needs a new one. It is opened beside the old and takes its place only when it proves
// writable, so a failed attempt costs nothing.
void DeviceDatabase::reopen_if_read_only() {
    if (!conn_ || !conn_->read_only()) return;
    try {
        auto reopened = std::make_unique<SqliteConnection>(path_, busy_timeout_);
        if (reopened->read_only()) return;
        reopened->execute("PRAGMA synchronous = EXTRA");
        conn_ = std::move(reopened);
    } catch (const SqliteError&) {
        // The connection in use stays; the write then says why it failed.
    }
}

// Runs under the caller's lock and returns true once the queue is empty. With three waiting, if
// the first is written, the second fails for good and the third is refused for now, the count
// rises by one, the second is described on the console and dropped, and the third stays for the
// next attempt.
bool DeviceDatabase::write_kept(QString& error) {
    reopen_if_read_only();
    while (!kept_.empty()) {
        try {
            write_outcome(connection(), kept_.front());
            ++kept_written_unsaid_;
        } catch (const SqliteError& failure) {
            if (failure.refuses_writes_for_now() && conn_) {
                // Stopping at the first refusal keeps the remaining outcomes in order and spares a
                // busy wait for each of them.
                error = kept_refusal_ = failure.message();
                last_refusal_ = clock_.now();
                return false;
            }
            console_out(QStringLiteral("⚠️ Задържан запис не може да бъде записан (%1): %2")
                            .arg(failure.message(), describe_outcome(kept_.front())));
        }
        // Removed only after it was written or given up; the return above leaves a refused outcome
        // at the front.
        kept_.pop_front();
    }
    return true;
}

std::optional<QString> DeviceDatabase::take_kept_written_line() {
    if (kept_written_unsaid_ == 0) return std::nullopt;
    // Reading and zeroing in one step, under the caller's lock, makes sure each written outcome is
    // announced once.
    const int written = std::exchange(kept_written_unsaid_, 0);
    return QStringLiteral("💾 Задържаните записи са записани в базата данни: %1").arg(written);
}

void DeviceDatabase::write_kept_records(Reporter& reporter) {
    QStringList lines;
    {
        std::lock_guard lock(database_lock_);
        // Right after a refusal (the operation's last outcome was just kept) another try
        // would only wait out the busy time-out once more.
        QString refusal;
        // After a refusal at 10.0 s a call at 10.4 s only reports what waits, while one at 11.0 s
        // tries again.
        if (!kept_.empty() && clock_.now() - last_refusal_ >= retry_after_refusal)
            write_kept(refusal);  // what still waits is said below, with its count
        if (const auto written = take_kept_written_line()) lines << *written;
        if (!kept_.empty())
            lines << QStringLiteral(
                         "⚠️ %1 записа чакат базата данни (%2); ще бъдат записани при "
                         "следващия запис или при затваряне на програмата")
                         .arg(kept_.size())
                         .arg(kept_refusal_);
    }
    for (const QString& line : lines) reporter.add_result(line);
}

std::size_t DeviceDatabase::kept_record_count() {
    std::lock_guard lock(database_lock_);
    return kept_.size();
}

// The database lock is released before the shared state is read, so the two are not held together;
// the figures may therefore come from slightly different moments. An error gives nullopt, not
// partly filled figures.
std::optional<Statistics> DeviceDatabase::load_statistics() {
    try {
        Statistics figures;
        {
            // Built once, on the first call, as the roster's size does not change; the IDs
            // themselves are bound on each call.
            static const std::string count_sql =
                "SELECT COUNT(*) FROM devices WHERE is_active = 1 AND "
                "device_id IN (" +
                roster_placeholders() + ")";
            std::lock_guard lock(database_lock_);
            SqliteConnection& db = connection();
            SqliteStatement count = db.prepare(count_sql.c_str());
            for (std::size_t i = 0; i < all_devices.size(); ++i)
                count.bind(static_cast<int>(i + 1), std::int64_t{all_devices[i]});
            if (count.step()) figures.in_database = count.integer(0);

            SqliteStatement last = db.prepare(
                "SELECT MAX(last_sync_time) FROM devices WHERE last_sync_time IS NOT NULL");
            // MAX gives a row even when no device has a sync time, with null in it, so a row alone
            // does not prove there is a value.
            if (last.step() && !last.is_null(0)) figures.last_sync_time = last.text(0);
        }
        state_.shared.read([&](const SharedState& s) {
            figures.discovered = static_cast<std::int64_t>(s.discovered_devices.size());
            figures.assigned = static_cast<std::int64_t>(s.device_assignments.size());
            figures.learned_ids = static_cast<std::int64_t>(s.actual_device_ids.size());
        });
        return figures;
    } catch (const std::exception& error) {
        console_out(QStringLiteral("Грешка при зареждане на статистика: ") + message_of(error));
        return std::nullopt;
    }
}

// When the figures cannot be loaded the view is not called, and what it showed before stays.
void refresh_statistics(DeviceDatabase& database, View& view) {
    if (const std::optional<Statistics> figures = database.load_statistics())
        view.show_statistics(*figures);
}

// May be called twice: the second time the queue is empty and there is no connection left to
// release.
void DeviceDatabase::close() {
    std::lock_guard lock(database_lock_);
    if (!kept_.empty()) {
        QString refusal;
        // Tried without regard to retry_after_refusal, since no later chance follows.
        write_kept(refusal);
        if (const auto written = take_kept_written_line()) console_out(*written);
        if (!kept_.empty()) {
            console_out(QStringLiteral("⚠️ %1 записа не можаха да бъдат записани в базата "
                                       "данни %2 (%3):")
                            .arg(kept_.size())
                            .arg(path_, kept_refusal_));
            // The outcomes exist only in memory, so these lines are what remains of them once the
            // queue is cleared.
            for (const OutcomeRecord& record : kept_)
                console_out(QStringLiteral("   ") + describe_outcome(record));
            kept_.clear();
        }
    }
    conn_.reset();
    // From here on connection() reports a closed database, and setup_database does not open it
    // again.
    closed_ = true;
}

}  // namespace vedrikon
