/*
 * Stores one station outcome in the database, or puts it into words when it cannot be stored.
 * write_outcome wraps the work in a transaction: a success updates or creates the station's
 * devices row and adds a sync_logs row, while a failure adds only the log row and leaves the
 * station's row alone. Times come from the record, never from the clock, so a late write keeps the
 * moment of the outcome. The sync count and the block are looked up at writing time.
 */
#include "storage/outcome_record.h"

#include <limits>

#include "devices/visible_text.h"
#include "model/roster.h"
#include "storage/sqlite_connection.h"
#include "storage/sqlite_transaction.h"

namespace vedrikon {
namespace {

// Relies on the transaction opened by write_outcome: the count is read and then written back, and
// the log row must stand or fall with the station's row.
void write_success(SqliteConnection& db, const OutcomeRecord& r) {
    const std::int64_t block = get_device_block(r.device_id);
    // Stays empty when the station has no row, which selects the INSERT below. A row whose count
    // is NULL gives 0 and is updated to 1, not inserted a second time.
    std::optional<std::int64_t> sync_count;
    {
        SqliteStatement read = db.prepare("SELECT sync_count FROM devices WHERE device_id = ?1");
        read.bind(1, std::int64_t{r.device_id});
        if (read.step()) sync_count = read.is_null(0) ? 0 : read.integer(0);
    }
    if (sync_count) {
        // ?2 fills both last_sync_time and last_seen. Serial number and ID are overwritten even
        // when the record has none, so values from an earlier sync do not linger. The device type
        // and the start and final flags are left as they are.
        SqliteStatement update = db.prepare(
            "UPDATE devices SET com_port = ?1, last_sync_time = ?2, "
            "last_sync_unix_time = ?3, last_sync_seconds = ?4, description = ?5, "
            "sync_count = ?6, last_seen = ?2, serial_number = ?7, target_block = ?8, "
            "actual_device_id = ?9 WHERE device_id = ?10");
        update.bind(1, r.com_port).bind(2, r.stamp).bind(3, r.unix_time);
        update.bind(4, std::int64_t{r.time_seconds}).bind(5, r.description);
        // A count at the column's limit stays there: the row is still updated.
        const std::int64_t next_count =
            *sync_count < std::numeric_limits<std::int64_t>::max() ? *sync_count + 1 : *sync_count;
        update.bind(6, next_count).bind(7, r.serial_number);
        update.bind(8, block).bind(9, r.sent_id).bind(10, std::int64_t{r.device_id});
        update.run();
    } else {
        // Recreates a missing row with a count of 1. The flags follow from the ID alone: 13 is the
        // start, 14 the intermediate final and 15 the final, so station 14 binds 0, 0, 1 to ?10,
        // ?11 and ?12.
        SqliteStatement insert = db.prepare(
            "INSERT INTO devices (device_id, device_type, com_port, description, is_active, "
            "last_sync_time, last_sync_unix_time, last_sync_seconds, sync_count, last_seen, "
            "is_start_device, is_final_device, is_intermediate_final, serial_number, "
            "target_block, actual_device_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?6, ?10, ?11, ?12, ?13, ?14, ?15)");
        insert.bind(1, std::int64_t{r.device_id}).bind(2, QStringLiteral("Device Writes"));
        insert.bind(3, r.com_port).bind(4, r.description).bind(5, std::int64_t{1});
        insert.bind(6, r.stamp).bind(7, r.unix_time).bind(8, std::int64_t{r.time_seconds});
        insert.bind(9, std::int64_t{1}).bind(10, std::int64_t{r.device_id == 13});
        insert.bind(11, std::int64_t{r.device_id == 15}).bind(12, std::int64_t{r.device_id == 14});
        insert.bind(13, r.serial_number).bind(14, block).bind(15, r.sent_id);
        insert.run();
    }
    SqliteStatement log = db.prepare(
        "INSERT INTO sync_logs (device_id, sync_time, unix_time, seconds_time, com_port, "
        "status, verified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    log.bind(1, std::int64_t{r.device_id}).bind(2, r.stamp).bind(3, r.unix_time);
    log.bind(4, std::int64_t{r.time_seconds}).bind(5, r.com_port);
    log.bind(6, QStringLiteral("SUCCESS")).bind(7, std::int64_t{r.verified ? 1 : 0});
    log.run();
}

// Does not name the verified column, so the table's default applies to it.
void write_failure(SqliteConnection& db, const OutcomeRecord& r) {
    SqliteStatement log = db.prepare(
        "INSERT INTO sync_logs (device_id, sync_time, unix_time, seconds_time, com_port, "
        "status, error_message) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    log.bind(1, std::int64_t{r.device_id}).bind(2, r.stamp).bind(3, r.unix_time);
    log.bind(4, std::int64_t{r.time_seconds}).bind(5, r.com_port);
    log.bind(6, QStringLiteral("ERROR")).bind(7, r.error_message);
    log.run();
}

}  // namespace

void write_outcome(SqliteConnection& db, const OutcomeRecord& record) {
    // Leaving by an exception skips the commit, and the transaction's end then undoes whatever was
    // written.
    SqliteTransaction transaction(db);
    if (record.success)
        write_success(db, record);
    else
        write_failure(db, record);
    transaction.commit();
}

// The free text of the outcome is filled in last: a "%1" inside an error message is then not taken
// for a placeholder by a later arg call.
QString describe_outcome(const OutcomeRecord& r) {
    const QString outcome = r.success ? QStringLiteral("SUCCESS ") + r.description
                                      : QStringLiteral("ERROR ") + r.error_message;
    return visible_text(QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                            .arg(r.stamp, get_device_name(r.device_id), r.com_port)
                            .arg(r.time_seconds)
                            .arg(r.unix_time)
                            .arg(outcome));
}

}  // namespace vedrikon
