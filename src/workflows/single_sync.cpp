/*
 * Synchronises the time of one station on a port the operator picked. The UI half checks the port,
 * compares the chosen ID with the one learned for that port, asks for consent and starts a worker.
 * The worker looks up the ID to send, runs the exchange with its retries, then passes the result
 * to the log, the database, the information label and the status line. The progress display is
 * started by the UI half and stopped by the worker, so the two must stay paired.
 */
#include "workflows/single_sync.h"

#include <exception>

#include "model/log_text.h"
#include "model/roster.h"
#include "model/time_base.h"
#include "storage/device_database.h"
#include "workflows/station_outcome.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {

void sync_single_device_ui(const AppContext& ctx, int device_id, const QString& com_port,
                           WorkerStarter& workers) {
    const QString warning_title = QStringLiteral("Предупреждение");
    const QString confirm_title = QStringLiteral("Потвърждение");
    if (com_port.isEmpty()) {
        ctx.prompter.show_warning(warning_title, QStringLiteral("Моля, изберете COM порт!"));
        return;
    }
    // The list of available ports is the reference here, so a port missing from it is refused
    // before any question is asked.
    if (!ctx.state.available_ports.contains(com_port)) {
        ctx.prompter.show_warning(warning_title,
                                  QStringLiteral("Порт %1 не е в списъка с налични портове!\n"
                                                 "Моля, първо сканирайте портовете.")
                                      .arg(com_port));
        return;
    }
    const QString device_name = get_device_name(device_id);
    const int block = get_device_block(device_id);
    const std::optional<int> actual_id = ctx.state.learned_id(com_port);
    // With no learned ID, or a learned ID of 0, there is nothing to compare and only the general
    // question below is asked.
    if (actual_id && *actual_id != 0) {
        // If station 3 was chosen and the port is known to hold 5, the operator is told that 5
        // will be used. Agreeing still leads to the second question; refusing ends here with no
        // worker started.
        if (*actual_id != device_id) {
            const QString question =
                QStringLiteral(
                    "На порт %1 е открито устройство с ID %2.\nВие се опитвате да "
                    "синхронизирате с ID %3.\nЩе използваме реалния ID %2 за "
                    "синхронизация.\n\nЖелаете ли да продължите?")
                    .arg(com_port)
                    .arg(*actual_id)
                    .arg(device_id);
            if (!ctx.prompter.ask_yes_no(confirm_title, question)) return;
        } else {
            ctx.reporter.add_result(
                QStringLiteral("✅ ID-тата съвпадат - %1 = %2").arg(device_id).arg(*actual_id));
        }
    }
    if (!ctx.prompter.ask_yes_no(
            confirm_title, QStringLiteral("Наистина ли искате да синхронизирате %1 [бл:%2] на "
                                          "порт %3?")
                               .arg(device_name)
                               .arg(block)
                               .arg(com_port))) {
        return;
    }
    // Status and progress are set before the worker starts, so that its own final status and
    // stop_progress come later and are not overwritten by these.
    ctx.reporter.set_status(QStringLiteral("Синхронизиране на %1...").arg(device_name),
                            StatusColor::blue);
    ctx.reporter.start_progress();
    try {
        // Both values are captured by copy: com_port is a reference to the caller's string, which
        // need not live as long as the worker.
        workers.start_worker([device_id, com_port](const AppContext& worker) {
            perform_single_sync_thread(worker, device_id, com_port);
        });
    } catch (const std::exception& error) {
        ctx.prompter.show_error(QStringLiteral("Грешка"),
                                QStringLiteral("Грешка при стартиране на синхронизация: ") +
                                    QString::fromUtf8(error.what()));
    }
}

void perform_single_sync_thread(const AppContext& ctx, int device_id, const QString& com_port) {
    Reporter& out = ctx.reporter;
    try {
        const QString device_name = get_device_name(device_id);
        const int block = get_device_block(device_id);
        // The ID is looked up again here, not handed over from the UI half, so one learned in
        // between is used. The exchange, the log and the record all work from this one target.
        const StationTarget target = station_target(ctx.state, device_id, com_port);

        out.add_result(QStringLiteral("\n🎯 ЗАПОЧВАНЕ НА СИНХРОНИЗАЦИЯ НА %1 [бл:%2]")
                           .arg(device_name)
                           .arg(block));
        out.add_result(log_rule);
        out.add_result(
            QStringLiteral("📌 Порт %1 има реално ID: %2").arg(com_port).arg(target.send_id));

        // The clock is read once before the exchange, for the log lines below and as the fallback
        // when the result carries no sent time.
        const SentTime read_before{get_current_time_seconds(ctx.clock),
                                   get_unix_time_2025(ctx.clock, ctx.state.current_time_base())};
        out.add_result(QStringLiteral("🕐 Текущо време на компютъра (база 2025г.):"));
        out.add_result(QStringLiteral("   Време от деня: ") +
                       seconds_to_time(read_before.time_seconds));
        out.add_result(
            QStringLiteral("   UNIX timestamp (от 2025): %1").arg(read_before.unix_time));
        out.add_result(QStringLiteral("   Форматирано: ") +
                       format_local_time(ctx.clock, "%Y-%m-%d %H:%M:%S"));
        out.add_result(QStringLiteral("📡 Избран COM порт: ") + com_port);
        out.add_result(QStringLiteral("📝 Target block: %1").arg(block));
        out.add_result(log_rule);
        // Logged only when the two differ, for example when 3 was chosen and 5 is sent.
        if (target.send_id != device_id) {
            out.add_result(
                QStringLiteral("⚠️ Коригираме ID от %1 на %2 (реалното ID на устройството)")
                    .arg(device_id)
                    .arg(target.send_id));
        }

        // Takes the ID to send, not the chosen one. Its result covers all the retries, so the code
        // below handles one final outcome.
        const SyncResult result = sync_single_device_with_retry(ctx, target.send_id, com_port);
        // From here on, the details and the record use the time that was really sent when the
        // result has one, which can be later than the reading above.
        const SentTime sent = sent_or(result, read_before);
        if (result.success) {
            out.add_result(QStringLiteral("\n✅ УСПЕШНА СИНХРОНИЗАЦИЯ НА %1!").arg(device_name));
            report_success_details(out, target, result, sent);
            out.add_result(QStringLiteral("   ℹ️ Устройството е готово за запис на карти"));
            // The last argument asks for failures to be recorded too; it makes no difference on
            // success, and both branches pass the same value.
            record_outcome(ctx, target, result, sent, true);
            ctx.view.set_single_device_info(
                QStringLiteral("%1: Успешно синхронизиран\nВреме: %2")
                    .arg(device_name, seconds_to_time(sent.time_seconds)),
                StatusColor::green);
            out.set_status(QStringLiteral("%1 успешно синхронизиран").arg(device_name),
                           StatusColor::green);
        } else {
            out.add_result(QStringLiteral("\n❌ ГРЕШКА ПРИ СИНХРОНИЗАЦИЯ НА %1").arg(device_name));
            out.add_result(QStringLiteral("   📍 COM порт: ") + com_port);
            out.add_result(QStringLiteral("   ❌ Грешка: ") + result.error);
            record_outcome(ctx, target, result, sent, true);
            ctx.view.set_single_device_info(
                QStringLiteral("%1: Грешка при синхронизация").arg(device_name), StatusColor::red);
            out.set_status(QStringLiteral("%1 неуспешна синхронизация").arg(device_name),
                           StatusColor::red);
        }
        // Reached after success and failure alike. The statistics are refreshed last, once this
        // outcome has been handed to the database.
        ctx.database.write_kept_records(out);
        refresh_statistics(ctx.database, ctx.view);
    } catch (const ShutdownRequested&) {
        throw;
    } catch (const std::exception& error) {
        report_critical_error(out, QStringLiteral("perform_single_sync_thread"), error);
        out.set_status(QStringLiteral("Грешка при синхронизация"), StatusColor::red);
    }
    // Runs after success, after a failed exchange and after an error handled above, so none of
    // these leaves the progress display running.
    out.stop_progress();
}

}  // namespace vedrikon
