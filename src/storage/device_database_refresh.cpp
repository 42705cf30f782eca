// "💾 Актуал.БД": the assigned ports and learned station IDs copied into the database.
#include "devices/port_names.h"
#include "model/log_text.h"
#include "model/roster.h"
#include "storage/device_database.h"
#include "storage/sqlite_connection.h"
#include "storage/sqlite_transaction.h"

namespace vedrikon {
namespace {

// One station to write back, copied out of the shared state so the database work can go on without
// it. Station 3 on COM7 with no ID learned there becomes {3, "COM7", 3}; with 12 learned on COM7
// it becomes {3, "COM7", 12}.
struct Assignment {
    int device_id;
    QString port;   // as assigned
    int actual_id;  // learned on that port, else the station's own ID
};

}  // namespace

// Compares a copy of the assignments with the devices rows, updates those that differ in one
// transaction, and reports the changes after the commit. The caller must not hold database_lock_:
// it is a plain std::mutex and is locked again here.
void DeviceDatabase::update_database(Reporter& reporter, View& view) {
    reporter.set_status(QStringLiteral("Актуализация на базата данни..."), StatusColor::blue);
    reporter.start_progress();
    reporter.add_result(QStringLiteral("\n📊 АКТУАЛИЗАЦИЯ НА БАЗАТА ДАННИ"));
    reporter.add_result(log_rule);

    // The learned ID is looked up by port, not by station, so a station moved to another port
    // takes the ID learned there. The list is fixed from here on: an assignment made later waits
    // for the next update.
    const std::vector<Assignment> assignments = state_.shared.read([](const SharedState& s) {
        std::vector<Assignment> list;
        for (const auto& [device_id, port] : s.device_assignments)
            list.push_back({device_id, port, s.actual_device_ids.get(port).value_or(device_id)});
        return list;
    });

    if (const std::optional<QString> damage = damage_line()) {
        // Nothing can be compared with a database that could not be set up; that is what
        // the operator must hear, not that there is nothing to update.
        reporter.add_result(*damage);
        reporter.set_status(QStringLiteral("Грешка при актуализация"), StatusColor::red);
    } else if (assignments.empty()) {
        reporter.add_result(QStringLiteral("⚠️ Няма данни за актуализация"));
    } else {
        try {
            // Lines are written only once the changes are committed: a failure part-way
            // rolls every change back, and the log must not claim any of them.
            QStringList change_lines;
            qsizetype updated_count = 0;
            std::optional<QString> kept_written;
            {
                // Held until the commit is done and the kept-outcomes line is taken, and released
                // before the result lines go to the reporter. It is declared before the
                // transaction, so it outlives it, and a rollback also happens under the lock.
                std::lock_guard lock(database_lock_);
                // Outcomes kept while the database refused writes go in first, in order.
                QString refusal;
                // A kept success sets com_port and actual_device_id too. Written first, it is
                // already in the row when the comparison reads it, and the current assignment has
                // the last word; written afterwards, it would put an older port back. The result
                // is not looked at: if the database still refuses writes, an update below fails
                // with its own error.
                write_kept(refusal);
                // Throws when there is no connection; the catch below turns that into the error
                // line.
                SqliteConnection& db = connection();
                SqliteTransaction transaction(db);
                for (const Assignment& assignment : assignments) {
                    // The stored port goes through fix_com_name as well before the comparison, so
                    // two spellings that it turns into one name are not a change.
                    const QString new_port = fix_com_name(assignment.port);
                    const QString new_actual = QString::number(assignment.actual_id);
                    QString old_port, old_actual;
                    bool has_row = false;
                    {
                        // The inner block ends the SELECT before the UPDATE is prepared. It is
                        // stepped only once, not to its end, and would otherwise still be open
                        // while the same row is written.
                        SqliteStatement read = db.prepare(
                            "SELECT com_port, actual_device_id FROM devices WHERE device_id = ?1");
                        read.bind(1, std::int64_t{assignment.device_id});
                        if (read.step()) {
                            has_row = true;
                            // A missing value becomes "N/A", which serves both the comparison and
                            // the log. A row with a NULL port and ID 0, assigned COM7 and ID 3,
                            // gives "N/A → COM7, ID:N/A → ID:3".
                            const QString stored_port = read.is_null(0) ? QString() : read.text(0);
                            old_port = stored_port.isEmpty() ? QStringLiteral("N/A")
                                                             : fix_com_name(stored_port);
                            old_actual = read.is_null(1) || read.text(1) == QLatin1String("0")
                                             ? QStringLiteral("N/A")
                                             : read.text(1);
                        }
                    }
                    QStringList changes;
                    if (old_port != new_port)
                        changes << QStringLiteral("%1 → %2").arg(old_port, new_port);
                    if (old_actual != new_actual)
                        changes << QStringLiteral("ID:%1 → ID:%2").arg(old_actual, new_actual);
                    const QString station = QStringLiteral("%1 [бл:%2]: ")
                                                .arg(get_device_name(assignment.device_id))
                                                .arg(get_device_block(assignment.device_id));
                    // A station whose row is missing (deleted outside this program) has
                    // nothing to update: it is said so, not counted as updated.
                    if (!has_row) {
                        change_lines << QStringLiteral("   ⚠️ ") + station +
                                            QStringLiteral("няма запис в базата данни");
                        continue;
                    }
                    if (changes.isEmpty()) continue;

                    // Both columns are set even when only one differs; the port is stored in the
                    // form fix_com_name gives it.
                    SqliteStatement update = db.prepare(
                        "UPDATE devices SET com_port = ?1, actual_device_id = ?2 "
                        "WHERE device_id = ?3");
                    update.bind(1, new_port)
                        .bind(2, std::int64_t{assignment.actual_id})
                        .bind(3, std::int64_t{assignment.device_id});
                    update.run();
                    // An UPDATE that touched no row gets no line and is not counted.
                    if (db.changes() == 0) continue;
                    change_lines << QStringLiteral("   ") + station +
                                        changes.join(QStringLiteral(", "));
                    ++updated_count;
                }
                transaction.commit();
                // Taken after the commit and still under the lock, as the method requires. Taken
                // earlier, the line would be lost if the commit threw, because the catch does not
                // print it.
                kept_written = take_kept_written_line();
            }
            if (kept_written) reporter.add_result(*kept_written);
            for (const QString& line : change_lines) reporter.add_result(line);
            if (updated_count > 0) {
                reporter.add_result(
                    QStringLiteral("\n✅ Актуализирани %1 устройства в базата данни")
                        .arg(updated_count));
                reporter.set_status(
                    QStringLiteral("Актуализирани %1 устройства").arg(updated_count),
                    StatusColor::green);
            } else {
                reporter.add_result(
                    QStringLiteral("\nℹ️ Всички устройства вече са "
                                   "актуализирани"));
                reporter.set_status(QStringLiteral("Базата данни е актуална"), StatusColor::green);
            }
        } catch (const std::exception& error) {
            // By now the transaction and the lock are gone, and change_lines with them, so none of
            // the undone changes is shown.
            reporter.add_result(QStringLiteral("\n❌ Грешка при актуализация на базата данни: ") +
                                QString::fromUtf8(error.what()));
            reporter.set_status(QStringLiteral("Грешка при актуализация"), StatusColor::red);
        }
    }
    reporter.stop_progress();
    // Must stay outside the locked block, since reading the figures uses the same database. It
    // runs on every path, after a failure too.
    refresh_statistics(*this, view);
}

}  // namespace vedrikon
