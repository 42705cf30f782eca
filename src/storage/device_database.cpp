#include "storage/device_database.h"

#include <limits>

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
    std::string text;
    for (std::size_t i = 1; i <= all_devices.size(); ++i)
        text += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return text;
}

QString success_description(int device_id, const QString& device_info, int time_seconds,
                            std::int64_t unix_time, std::optional<int> actual_id,
                            const std::optional<QString>& serial_number) {
    const bool other_id = actual_id && *actual_id != 0 && *actual_id != device_id;
    QString text = get_device_name(device_id) +
                   (other_id ? QStringLiteral(" (ID:%1)").arg(*actual_id) : QString()) +
                   QStringLiteral(" [бл:%1] | ").arg(get_device_block(device_id)) + device_info +
                   QStringLiteral(" | Синхронизиран на ") + seconds_to_time(time_seconds) +
                   QStringLiteral(" | UNIX(2025): ") + QString::number(unix_time);
    if (serial_number) text += QStringLiteral(" | SN:") + serial_number->left(8);
    return text;
}

}  // namespace

DeviceDatabase::DeviceDatabase(AppState& state, const Clock& clock, QString path)
    : state_(state), clock_(clock), path_(std::move(path)) {}

DeviceDatabase::~DeviceDatabase() = default;

SqliteConnection& DeviceDatabase::connection() {
    if (!conn_)
        throw SqliteError(closed_ ? QStringLiteral("базата данни е затворена")
                                  : QStringLiteral("няма връзка с базата данни"));
    return *conn_;
}

QString DeviceDatabase::now_stamp() const {
    return format_local_time(clock_, "%Y-%m-%d %H:%M:%S");
}

bool DeviceDatabase::setup_database(Prompter& prompter) {
    QString failure;
    try {
        std::lock_guard lock(database_lock_);
        if (!conn_ && !closed_) conn_ = std::make_unique<SqliteConnection>(path_);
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
        db.execute("PRAGMA synchronous = FULL");
        {
            SqliteTransaction transaction(db);
            db.execute(create_devices_table);
            db.execute(create_sync_logs_table);
            transaction.commit();
        }
        create_all_devices();
        console_out(QStringLiteral("✅ Базата данни е инициализирана"));
        return true;
    } catch (const std::exception& error) {
        failure = message_of(error);
    }
    // The lock is released before the box waits for the operator.
    console_out(QStringLiteral("❌ Грешка при инициализация на базата: ") + failure);
    prompter.show_error(QStringLiteral("Грешка"),
                        QStringLiteral("Грешка при създаване на базата: ") + failure);
    return false;
}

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
        insert.reset();
    }
    transaction.commit();
    console_out(QStringLiteral("✅ Всички устройства са създадени в базата данни"));
}

void DeviceDatabase::update_device_in_db(Reporter& reporter, int device_id, const QString& com_port,
                                         const QString& device_info, int time_seconds,
                                         std::int64_t unix_time, bool verified,
                                         std::optional<int> actual_id) {
    const QString device_name = get_device_name(device_id);
    const int block = get_device_block(device_id);
    try {
        const QString stamp = now_stamp();
        const std::optional<QString> serial_number =
            state_.shared.read([&](const SharedState& s) -> std::optional<QString> {
                const auto port = s.port_details.find(com_port);
                if (port == s.port_details.end() || !port->second.serial_number ||
                    port->second.serial_number->isEmpty())
                    return std::nullopt;
                return port->second.serial_number;
            });
        const QString description = success_description(device_id, device_info, time_seconds,
                                                        unix_time, actual_id, serial_number);
        const std::optional<std::int64_t> sent_id =
            actual_id ? std::optional<std::int64_t>(*actual_id) : std::nullopt;

        std::lock_guard lock(database_lock_);
        SqliteConnection& db = connection();
        SqliteTransaction transaction(db);
        std::optional<std::int64_t> sync_count;
        {
            SqliteStatement read =
                db.prepare("SELECT sync_count FROM devices WHERE device_id = ?1");
            read.bind(1, std::int64_t{device_id});
            if (read.step()) sync_count = read.is_null(0) ? 0 : read.integer(0);
        }
        if (sync_count) {
            SqliteStatement update = db.prepare(
                "UPDATE devices SET com_port = ?1, last_sync_time = ?2, "
                "last_sync_unix_time = ?3, last_sync_seconds = ?4, description = ?5, "
                "sync_count = ?6, last_seen = ?2, serial_number = ?7, target_block = ?8, "
                "actual_device_id = ?9 WHERE device_id = ?10");
            update.bind(1, com_port).bind(2, stamp).bind(3, unix_time);
            update.bind(4, std::int64_t{time_seconds}).bind(5, description);
            // A count at the column's limit stays there: the row is still updated.
            const std::int64_t next_count = *sync_count < std::numeric_limits<std::int64_t>::max()
                                                ? *sync_count + 1
                                                : *sync_count;
            update.bind(6, next_count).bind(7, serial_number);
            update.bind(8, std::int64_t{block}).bind(9, sent_id).bind(10, std::int64_t{device_id});
            update.run();
        } else {
            SqliteStatement insert = db.prepare(
                "INSERT INTO devices (device_id, device_type, com_port, description, is_active, "
                "last_sync_time, last_sync_unix_time, last_sync_seconds, sync_count, last_seen, "
                "is_start_device, is_final_device, is_intermediate_final, serial_number, "
                "target_block, actual_device_id) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?6, ?10, ?11, ?12, ?13, ?14, ?15)");
            insert.bind(1, std::int64_t{device_id}).bind(2, QStringLiteral("Device Writes"));
            insert.bind(3, com_port).bind(4, description).bind(5, std::int64_t{1});
            insert.bind(6, stamp).bind(7, unix_time).bind(8, std::int64_t{time_seconds});
            insert.bind(9, std::int64_t{1}).bind(10, std::int64_t{device_id == 13});
            insert.bind(11, std::int64_t{device_id == 15}).bind(12, std::int64_t{device_id == 14});
            insert.bind(13, serial_number).bind(14, std::int64_t{block}).bind(15, sent_id);
            insert.run();
        }
        {
            SqliteStatement log = db.prepare(
                "INSERT INTO sync_logs (device_id, sync_time, unix_time, seconds_time, com_port, "
                "status, verified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            log.bind(1, std::int64_t{device_id}).bind(2, stamp).bind(3, unix_time);
            log.bind(4, std::int64_t{time_seconds}).bind(5, com_port);
            log.bind(6, QStringLiteral("SUCCESS")).bind(7, std::int64_t{verified ? 1 : 0});
            log.run();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        reporter.add_result(QStringLiteral("   ⚠️ Грешка при запис на %1 в базата: %2")
                                .arg(device_name, message_of(error)));
        return;
    }
    reporter.add_result(
        QStringLiteral("   💾 %1 [бл:%2] е записан в базата данни").arg(device_name).arg(block));
}

void DeviceDatabase::log_sync_error(int device_id, const QString& com_port, int time_seconds,
                                    std::int64_t unix_time, const QString& error_message) {
    try {
        const QString stamp = now_stamp();
        std::lock_guard lock(database_lock_);
        SqliteConnection& db = connection();
        SqliteTransaction transaction(db);
        {
            SqliteStatement log = db.prepare(
                "INSERT INTO sync_logs (device_id, sync_time, unix_time, seconds_time, com_port, "
                "status, error_message) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            log.bind(1, std::int64_t{device_id}).bind(2, stamp).bind(3, unix_time);
            log.bind(4, std::int64_t{time_seconds}).bind(5, com_port);
            log.bind(6, QStringLiteral("ERROR")).bind(7, error_message);
            log.run();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        console_out(QStringLiteral("Грешка при запис на лог: ") + message_of(error));
    }
}

std::optional<Statistics> DeviceDatabase::load_statistics() {
    try {
        Statistics figures;
        {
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

void refresh_statistics(DeviceDatabase& database, View& view) {
    if (const std::optional<Statistics> figures = database.load_statistics())
        view.show_statistics(*figures);
}

void DeviceDatabase::close() {
    std::lock_guard lock(database_lock_);
    conn_.reset();
    closed_ = true;
}

}  // namespace vedrikon
