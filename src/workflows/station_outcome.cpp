/*
 * Holds the steps that synchronisation workflows share before and after an exchange: choosing the
 * ID to send, reading the port assignments, and reporting and recording the result. The assignment
 * readers return copies taken under the state lock, so callers can go through them without holding
 * it. A StationTarget keeps the chosen station and the ID to send apart, and the reporting and
 * recording functions depend on that difference.
 */
#include "workflows/station_outcome.h"

#include "model/roster.h"
#include "model/time_base.h"
#include "seams/console.h"
#include "storage/device_database.h"

namespace vedrikon {

QString no_assignments_warning() {
    return QStringLiteral(
        "Моля, първо разпределете устройствата!\n\nИзползвайте:\n• 'Разпредели устройства' - "
        "автоматично\n• 'Ръчно задаване' - ръчно");
}

StationTarget station_target(const AppState& state, int device_id, const QString& com_port) {
    StationTarget target{device_id, com_port, state.learned_id(com_port), device_id};
    // A learned ID replaces only the ID to send. For station 3 on a port that learned 5, device_id
    // stays 3 and send_id becomes 5; with nothing learned both are 3.
    if (target.learned) target.send_id = *target.learned;
    return target;
}

std::optional<QString> assigned_port(const AppState& state, int device_id) {
    return state.shared.read(
        [&](const SharedState& s) { return s.device_assignments.get(device_id); });
}

int assignment_count(const AppState& state) {
    return state.shared.read(
        [](const SharedState& s) { return static_cast<int>(s.device_assignments.size()); });
}

std::vector<std::pair<int, QString>> assignments_snapshot(const AppState& state) {
    return state.shared.read([](const SharedState& s) {
        // Copies the pairs while the lock is held, so later changes to the assignments do not
        // disturb a caller's loop.
        return std::vector<std::pair<int, QString>>(s.device_assignments.begin(),
                                                    s.device_assignments.end());
    });
}

QString station_names(const std::vector<int>& device_ids) {
    QStringList names;
    for (const int id : device_ids) names << get_device_name(id);
    return names.join(QStringLiteral(", "));
}

std::vector<int> unassigned_stations(const AppState& state) {
    return state.shared.read([](const SharedState& s) {
        std::vector<int> missing;
        // Walks the roster, so the result follows roster order and is empty when each station has
        // a port.
        for (const int id : all_devices) {
            if (!s.device_assignments.get(id)) missing.push_back(id);
        }
        return missing;
    });
}

SentTime sent_or(const SyncResult& result, const SentTime& read_before) {
    return result.sent.value_or(read_before);
}

void report_success_details(Reporter& reporter, const StationTarget& target,
                            const SyncResult& result, const SentTime& sent) {
    reporter.add_result(QStringLiteral("   📍 COM порт: ") + target.com_port);
    reporter.add_result(QStringLiteral("   🆔 Използвано ID: %1").arg(target.send_id));
    reporter.add_result(QStringLiteral("   🆔 Device ID от отговор: ") + result.device_info);
    reporter.add_result(QStringLiteral("   ⏰ Време от деня: ") +
                        seconds_to_time(sent.time_seconds));
    reporter.add_result(QStringLiteral("   🗓️ UNIX timestamp (2025): %1").arg(sent.unix_time));
    // The order is time of day, ID, timestamp: 3600, 5 and 100 show as SET_TIME:3600:5:100.
    reporter.add_result(QStringLiteral("   📝 Команда: SET_TIME:%1:%2:%3")
                            .arg(sent.time_seconds)
                            .arg(target.send_id)
                            .arg(sent.unix_time));
}

// Both outputs get the same message, but only the console line carries the worker's name.
void report_critical_error(Reporter& reporter, const QString& worker, const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    reporter.add_result(QStringLiteral("\n❌ КРИТИЧНА ГРЕШКА: ") + message);
    console_err(worker + QStringLiteral(": ") + message);
}

// A success is recorded whatever record_failure says; a failure is recorded only when it is true,
// and otherwise nothing is written. Both records go under device_id, the chosen station, and only
// the success record also receives send_id.
void record_outcome(const AppContext& ctx, const StationTarget& target, const SyncResult& result,
                    const SentTime& sent, bool record_failure) {
    if (result.success) {
        ctx.database.update_device_in_db(ctx.reporter, target.device_id, target.com_port,
                                         result.device_info, sent.time_seconds, sent.unix_time,
                                         true, target.send_id);
    } else if (record_failure) {
        ctx.database.log_sync_error(target.device_id, target.com_port, sent.time_seconds,
                                    sent.unix_time, result.error);
    }
}

}  // namespace vedrikon
