/*
 * Sends the computer's time to the assigned stations, one after another, and reports how the walk
 * went. start_sync_all does the checks and the log header on the UI thread, then hands
 * perform_sync_thread to a WorkerStarter. The worker goes through all_devices, lets the retrying
 * exchange talk to each assigned port, records the outcome and pauses before the next one. The
 * counts and station lists gathered on the way become the closing summary. Both halves share
 * ctx.state: its sync_stopped flag is cleared before the worker starts and looked at between
 * stations.
 */
#include "workflows/sync_all.h"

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
namespace {

// The pause message in the walk spells out "2 секунди" as fixed text, so the two have to change
// together.
constexpr std::chrono::seconds pause_between_stations{2};

}  // namespace

// Both early returns come before anything is changed: a refused or declined run leaves the status,
// the earlier log and the stop flag as they were.
void start_sync_all(const AppContext& ctx, const std::function<void()>& clear_results,
                    WorkerStarter& workers) {
    const QString warning_title = QStringLiteral("Предупреждение");
    if (assignment_count(ctx.state) == 0) {
        ctx.prompter.show_warning(warning_title, no_assignments_warning());
        return;
    }
    // With no learned ID at all, station_target falls back to each station's own ID. The run can
    // still work, so this asks where the missing assignments above refuse.
    const bool nothing_learned =
        ctx.state.shared.read([](const SharedState& s) { return s.actual_device_ids.empty(); });
    if (nothing_learned &&
        !ctx.prompter.ask_yes_no(warning_title,
                                 QStringLiteral("Няма запаметени реални ID-та на устройства!\n"
                                                "Синхронизацията може да не проработи.\n\n"
                                                "Желаете ли да продължите?"))) {
        return;
    }
    ctx.reporter.set_status(QStringLiteral("Започва синхронизация..."), StatusColor::blue);
    // Cleared before the worker exists: a flag left true would end the walk at its first assigned
    // station, and clearing it inside the worker could wipe out a stop requested right after the
    // start.
    ctx.state.sync_stopped = false;
    clear_results();
    ctx.reporter.add_result(QStringLiteral("🚀 ЗАПОЧВАНЕ НА СИНХРОНИЗАЦИЯТА"));
    ctx.reporter.add_result(log_rule);
    ctx.reporter.add_result(QStringLiteral("Използваме реалните ID-та на устройствата"));
    ctx.reporter.add_result(QStringLiteral("База за UNIX timestamp: 1 януари %1 г.")
                                .arg(ctx.state.current_time_base().base_year));
    // The lambda captures nothing and uses the context it is given, because the reporter, view and
    // sleeper in that one belong to the worker thread.
    workers.start_worker([](const AppContext& worker) { perform_sync_thread(worker); });
}

void perform_sync_thread(const AppContext& ctx) {
    Reporter& out = ctx.reporter;
    // Declared outside the try because the closing status colour needs it after a caught exception
    // too.
    int synced_count = 0;
    try {
        out.start_progress();
        int failed_count = 0;
        // Counted once, so the progress display and the success rate keep the same denominator
        // even if assignments change during the walk.
        const int total_devices = assignment_count(ctx.state);
        const QString start_time = format_local_time(ctx.clock, "%Y-%m-%d %H:%M:%S");
        // The start values are only logged. No station is sent them, since each exchange reads the
        // clock again.
        const int start_seconds = get_current_time_seconds(ctx.clock);
        const auto start_unix_time = get_unix_time_2025(ctx.clock, ctx.state.current_time_base());

        out.add_result(QStringLiteral("🕐 Начално време на компютъра (база 2025г.):"));
        out.add_result(QStringLiteral("   Време от деня: ") + seconds_to_time(start_seconds));
        out.add_result(QStringLiteral("   UNIX timestamp (от 2025): %1").arg(start_unix_time));
        out.add_result(QStringLiteral("   Форматирано: ") + start_time);
        report_clock_status(out, ctx.clock_state);
        out.add_result(QStringLiteral("📊 Брой разпределени устройства за синхронизация: %1")
                           .arg(total_devices));
        out.add_result(log_rule);

        int device_index = 0;
        std::vector<int> failed_stations;
        std::vector<int> unassigned;
        for (const int device_id : all_devices) {
            // A station without a port is skipped before it gets a number. With three stations and
            // the middle one unassigned, the total is 2, the others are shown as 1 and 2, and
            // there is one pause.
            const std::optional<QString> com_port = assigned_port(ctx.state, device_id);
            if (!com_port) {
                unassigned.push_back(device_id);
                continue;
            }
            ++device_index;
            // A stop takes effect here: a running exchange finishes its retries, and the pause its
            // two seconds, before the flag is seen. The break leaves only the loop, so the summary
            // still follows.
            if (ctx.state.sync_stopped) {
                out.add_result(QStringLiteral("\n⏹️ Синхронизацията е спряна от потребителя"));
                break;
            }

            // Shown in the log now and used by sent_or if no command goes out, for example when
            // the port is unavailable. Otherwise the recorded values are those of the command
            // itself, which names a later second.
            const SentTime read_before{
                get_current_time_seconds(ctx.clock),
                get_unix_time_2025(ctx.clock, ctx.state.current_time_base())};
            const QString current_formatted = format_local_time(ctx.clock, "%Y-%m-%d %H:%M:%S");
            const QString device_name = get_device_name(device_id);
            const int block = get_device_block(device_id);
            const StationTarget target = station_target(ctx.state, device_id, *com_port);

            out.set_status(
                counted_status(
                    QStringLiteral("Синхронизиране на %1 [бл:%2]").arg(device_name).arg(block),
                    device_index, total_devices),
                StatusColor::blue);
            out.add_result(QStringLiteral("\n[%1] [бл:%2] Опит за свързване с %3...")
                               .arg(device_name)
                               .arg(block)
                               .arg(*com_port));
            out.add_result(QStringLiteral("   📌 Реален ID на порта: %1").arg(target.send_id));
            out.add_result(QStringLiteral("   🕐 Точно време: %1 (%2)")
                               .arg(seconds_to_time(read_before.time_seconds), current_formatted));
            out.add_result(QStringLiteral("   🗓️ UNIX (2025): %1").arg(read_before.unix_time));
            // The name, block and failure list stay with device_id, and only the command uses
            // send_id. If station 5 is assigned to a port that reported 7, the command carries 7
            // while a failure is listed under 5.
            if (target.send_id != device_id) {
                out.add_result(QStringLiteral("   ⚠️ Коригираме ID от %1 на %2")
                                   .arg(device_id)
                                   .arg(target.send_id));
            }

            // Blocks through all attempts. Serial failures come back in result.error and are not
            // thrown, so one dead port does not end the walk for the stations after it.
            const SyncResult result = sync_single_device_with_retry(ctx, target.send_id, *com_port);
            const SentTime sent = sent_or(result, read_before);
            if (result.success) {
                ++synced_count;
                out.add_result(QStringLiteral("   ✅ УСПЕШНА СИНХРОНИЗАЦИЯ!"));
                report_success_details(out, target, result, sent);
            } else {
                ++failed_count;
                failed_stations.push_back(device_id);
                out.add_result(QStringLiteral("   ❌ ГРЕШКА: ") + result.error);
            }
            record_outcome(ctx, target, result, sent, true);

            // No pause after the last station: with a total of 3, it follows stations 1 and 2.
            if (device_index < total_devices) {
                out.add_result(
                    QStringLiteral("   ⏱️ Пауза 2 секунди преди следващото устройство..."));
                ctx.sleeper.sleep_for(pause_between_stations);
            }
        }

        // From here to the end of the try runs after a full or a stopped walk, but is skipped when
        // an exception ended it.
        ctx.database.write_kept_records(out);
        show_sync_summary(ctx, synced_count, failed_count, total_devices);
        for (const QString& line : unreached_station_lines(failed_stations, unassigned)) {
            out.add_result(line);
        }
        refresh_statistics(ctx.database, ctx.view);
    } catch (const ShutdownRequested&) {
        // Rethrown so that the worker unwinds at once, without the progress and status updates
        // below.
        throw;
    } catch (const std::exception& error) {
        report_critical_error(out, QStringLiteral("perform_sync_thread"), error);
    }
    out.stop_progress();
    // One success is enough for green: 1 of 5 shows green, 0 of 5 red.
    out.set_status(QStringLiteral("Синхронизацията завърши"),
                   synced_count > 0 ? StatusColor::green : StatusColor::red);
}

QStringList sync_summary_lines(int synced_count, int failed_count, int total_devices,
                               const QString& current_time) {
    QStringList lines{
        QStringLiteral("\n") + log_rule,
        QStringLiteral("📊 ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА"),
        log_rule,
        QStringLiteral("Време на синхронизация: ") + current_time,
        QStringLiteral("Успешно синхронизирани устройства: %1").arg(synced_count),
        QStringLiteral("Неуспешни устройства: %1").arg(failed_count),
        QStringLiteral("Общо разпределени устройства: %1").arg(total_devices),
    };
    // Guards the division. The 100.0 keeps it in floating point: 2 of 3 gives 66.666… and is shown
    // as 66.7%.
    if (total_devices > 0) {
        const double rate = 100.0 * synced_count / total_devices;
        lines << QStringLiteral("Процент успех: %1%").arg(rate, 0, 'f', 1);
    }
    if (synced_count == total_devices) {
        lines << QStringLiteral("\n🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!")
              << QStringLiteral("🎯 Устройствата са готови за запис с реално време!");
    } else if (synced_count > 0) {
        lines << QStringLiteral("\n✅ %1 устройства са успешно синхронизирани").arg(synced_count);
    } else {
        lines << QStringLiteral("\n❌ НИКОЕ УСТРОЙСТВО НЕ Е СИНХРОНИЗИРАНО");
    }
    lines << QStringLiteral("\n💡 ПРЕПОРЪКИ:");
    if (failed_count > 0) {
        lines << QStringLiteral("1. Проверете дали всички устройства са включени")
              << QStringLiteral("2. Уверете се, че COM портовете не се използват")
              << QStringLiteral("3. Рестартирайте проблемните устройства")
              << QStringLiteral(
                     "4. Използвайте 'Автоматично разпознаване' за да откриете реалните ID-та");
    } else {
        lines << QStringLiteral("1. Всички устройства са готови за работа")
              << QStringLiteral("2. Поставете карта за тест - зелен светодиод = успешен запис");
    }
    lines << QStringLiteral("\n📁 Експортираните файлове се записват в:")
          << QStringLiteral("   • TXT: exports/") << QStringLiteral("   • PDF: exports/");
    return lines;
}

QStringList unreached_station_lines(const std::vector<int>& failed,
                                    const std::vector<int>& unassigned) {
    QStringList lines;
    if (!failed.empty()) {
        lines << QStringLiteral("❌ Не са синхронизирани (грешка): ") + station_names(failed);
    }
    if (!unassigned.empty()) {
        lines << QStringLiteral("⚠️ Не са разпределени (не им е изпратено време): ") +
                     station_names(unassigned);
    }
    // The blank line goes before whichever line comes first, so it is there with failures only,
    // unassigned only or both. front() needs a non-empty list, hence the check.
    if (!lines.isEmpty()) lines.front().prepend(QLatin1Char('\n'));
    return lines;
}

void show_sync_summary(const AppContext& ctx, int synced_count, int failed_count,
                       int total_devices) {
    for (const QString& line : sync_summary_lines(synced_count, failed_count, total_devices,
                                                  get_current_time_string(ctx.clock))) {
        ctx.reporter.add_result(line);
    }
}

}  // namespace vedrikon
