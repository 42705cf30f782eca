/*
 * Sends the time to the assigned stations one after another and counts how many took it. Each
 * station's port and target are looked up, sync_single_device() does the exchange, and its result
 * is logged and handed to record_outcome(). After the loop the kept records are written and the
 * statistics refreshed, also when a std::exception ended the run early. The call blocks until all
 * this is done, pauses included.
 */
#include "workflows/bulk_update.h"

#include <chrono>
#include <exception>

#include "model/clock_status_text.h"
#include "model/log_text.h"
#include "model/roster.h"
#include "model/time_base.h"
#include "storage/device_database.h"
#include "workflows/station_outcome.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {

void update_all_devices_time(const AppContext& ctx) {
    if (assignment_count(ctx.state) == 0) {
        ctx.prompter.show_warning(QStringLiteral("Предупреждение"), no_assignments_warning());
        return;
    }
    Reporter& out = ctx.reporter;
    out.set_status(QStringLiteral("Обновяване на времето..."), StatusColor::blue);
    out.start_progress();
    try {
        // The header shows the time at the start; every station is still sent the second
        // its own command arrives at, so the last one is not a minute behind.
        const SentTime read_at_start{get_current_time_seconds(ctx.clock),
                                     get_unix_time_2025(ctx.clock, ctx.state.current_time_base())};
        out.add_result(QStringLiteral("\n🔄 ОБНОВЯВАНЕ НА ВРЕМЕТО НА УСТРОЙСТВА"));
        out.add_result(log_rule);
        out.add_result(QStringLiteral("Ново време: %1 (UNIX 2025: %2)")
                           .arg(seconds_to_time(read_at_start.time_seconds))
                           .arg(read_at_start.unix_time));
        report_clock_status(out, ctx.clock_state);

        int updated_count = 0;
        int failed_count = 0;
        const int total_devices = assignment_count(ctx.state);
        int device_index = 0;
        for (const int device_id : all_devices) {
            // The port is looked up when the station's turn comes. A station without one is
            // skipped before device_index is raised, so the count shown moves only for stations
            // that are tried.
            const std::optional<QString> com_port = assigned_port(ctx.state, device_id);
            if (!com_port) continue;
            const StationTarget target = station_target(ctx.state, device_id, *com_port);
            out.set_status(counted_status(QStringLiteral("Обновяване на времето на %1 [бл:%2]")
                                              .arg(get_device_name(device_id))
                                              .arg(get_device_block(device_id)),
                                          ++device_index, total_devices),
                           StatusColor::blue);
            out.add_result(QStringLiteral("\n[%1] [бл:%2] Обновяване на времето...")
                               .arg(get_device_name(device_id))
                               .arg(get_device_block(device_id)));
            // The command goes out with target.send_id and not with device_id, the roster ID of
            // this loop, so the log states which ID was used.
            out.add_result(QStringLiteral("   📌 Използваме ID: %1").arg(target.send_id));

            // A failure comes back in the result and does not end the loop: the next station still
            // gets its turn.
            const SyncResult result = sync_single_device(ctx, target.send_id, *com_port, 1);
            if (result.success) {
                ++updated_count;
                out.add_result(QStringLiteral("   ✅ Успешно обновено"));
            } else {
                ++failed_count;
                out.add_result(QStringLiteral("   ❌ Грешка: ") + result.error);
            }
            // Stands after both branches, so a failed attempt is recorded as well as a successful
            // one.
            record_outcome(ctx, target, result, sent_or(result, read_at_start), false);
            ctx.sleeper.sleep_for(std::chrono::seconds(2));
        }

        out.add_result(QStringLiteral("\n") + log_rule);
        out.add_result(QStringLiteral("📊 РЕЗУЛТАТ: Успешно обновени: %1, Неуспешни: %2")
                           .arg(updated_count)
                           .arg(failed_count));
        // One success is enough for green: with 1 updated and 4 failed the status says 1 updated,
        // and the 4 appear only in the log. Orange means that none was updated.
        if (updated_count > 0) {
            out.set_status(QStringLiteral("Обновени %1 устройства").arg(updated_count),
                           StatusColor::green);
        } else {
            out.set_status(QStringLiteral("Неуспешно обновяване"), StatusColor::orange);
        }
    } catch (const std::exception& error) {
        out.add_result(QStringLiteral("\n❌ Грешка при обновяване на времето: ") +
                       QString::fromUtf8(error.what()));
        out.set_status(QStringLiteral("Грешка при обновяване"), StatusColor::red);
    }
    // Outside the try, so the records of stations finished before an exception are not left
    // behind. The refresh comes after it because the statistics are read from the same database.
    ctx.database.write_kept_records(out);
    out.stop_progress();
    refresh_statistics(ctx.database, ctx.view);
}

}  // namespace vedrikon
