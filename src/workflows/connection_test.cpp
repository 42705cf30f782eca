/*
 * Tries every assigned port in turn and counts those that can be opened and used.
 * test_connections() passes over a port that is not available and gives the others to
 * test_one_port(), which logs what the station sends before and after the status command. Failures
 * arrive as exceptions, are logged and counted, and do not stop the run. The link belongs to the
 * loop, which closes it whether the test ended normally or not.
 */
#include "workflows/connection_test.h"

#include <exception>
#include <memory>

#include "devices/port_names.h"
#include "devices/station_protocol.h"
#include "model/log_text.h"
#include "model/roster.h"
#include "workflows/station_outcome.h"

namespace vedrikon {
namespace {

// A failing close changes nothing for the operator: the port is given up either way.
void close_quietly(std::unique_ptr<SerialLink>& link) {
    // On the normal path test_one_port() has already closed and reset the link when the loop calls
    // this again, so an empty pointer must be accepted.
    if (!link) return;
    try {
        link->close();
    } catch (...) {
    }
    // Reached after a throwing close() too, so the link object is destroyed and the pointer is
    // empty in both cases.
    link.reset();
}

// Opens the port, asks for the status and says what came back. A port that opens but
// stays silent still counts as working: what the reply says is not examined.
void test_one_port(const AppContext& ctx, const QString& com_port,
                   std::unique_ptr<SerialLink>& link) {
    const ExchangeParameters& row = exchange::status_test;
    const SerialSettings settings = row.settings(ctx.state.baud_rate());
    // Stored in the caller's pointer: when a later step throws, the caller still holds the link
    // and can close it.
    link = ctx.serial.open(com_port, settings);
    // Takes what the station sent by itself before the command goes out, so these bytes are logged
    // apart and not mistaken for the reply.
    const PendingRead first = settle_and_read(*link, ctx.sleeper, row);
    if (first.had_bytes) {
        ctx.reporter.add_result(QStringLiteral("   📥 Получено: ") +
                                reply_preview(first.text, row.first_preview));
    }
    send_command(*link, get_status_command);
    // A fixed wait and then one read: bytes that come later than reply_wait are not seen and the
    // port is reported as silent.
    ctx.sleeper.sleep_for(row.reply_wait);
    const PendingRead reply = pending_read(*link);
    if (reply.had_bytes) {
        ctx.reporter.add_result(QStringLiteral("   ✅ Отговор: ") +
                                reply_preview(reply.text, row.second_preview));
    } else {
        ctx.reporter.add_result(QStringLiteral("   ⚠️ Няма отговор, но портът е отворен"));
    }
    // Asked before the link is closed and reset, and after both reads, so that it covers the whole
    // exchange.
    if (const auto warning = line_error_warning(link->take_line_errors(), settings.baud_rate))
        ctx.reporter.add_result(*warning);
    close_quietly(link);
}

}  // namespace

void test_connections(const AppContext& ctx) {
    // A snapshot fixes the order and the total for the whole run.
    const auto assignments = assignments_snapshot(ctx.state);
    if (assignments.empty()) {
        ctx.prompter.show_warning(QStringLiteral("Предупреждение"), no_assignments_warning());
        return;
    }
    Reporter& out = ctx.reporter;
    out.set_status(QStringLiteral("Тестване на връзки..."), StatusColor::blue);
    out.start_progress();
    out.add_result(QStringLiteral("\n🔧 ТЕСТ НА ВРЪЗКИ С УСТРОЙСТВА"));
    out.add_result(log_rule);

    int working_count = 0;
    int failed_count = 0;
    const int total_ports = static_cast<int>(assignments.size());
    int port_index = 0;
    for (const auto& [device_id, stored_port] : assignments) {
        out.set_status(counted_status(QStringLiteral("Тестване на %1 [бл:%2]")
                                          .arg(get_device_name(device_id))
                                          .arg(get_device_block(device_id)),
                                      ++port_index, total_ports),
                       StatusColor::blue);
        const std::optional<int> actual_id = ctx.state.learned_id(stored_port);
        out.add_result(
            QStringLiteral("\n[%1] [бл:%2] Тестване на %3 (ID:%4)...")
                .arg(get_device_name(device_id))
                .arg(get_device_block(device_id))
                .arg(stored_port, actual_id ? QString::number(*actual_id) : QStringLiteral("?")));
        // The learned ID is looked up under the stored name, while the availability check and the
        // open use the name fix_com_name() returns.
        const QString com_port = fix_com_name(stored_port);
        if (!is_port_available(ctx.serial, com_port)) {
            out.add_result(QStringLiteral("   ❌ Портът %1 не е достъпен").arg(com_port));
            ++failed_count;
            continue;
        }
        // Declared outside the try so that it outlives a throw and close_quietly() below can reach
        // it.
        std::unique_ptr<SerialLink> link;
        try {
            test_one_port(ctx, com_port, link);
            ++working_count;
        } catch (const SerialError& error) {
            out.add_result(QStringLiteral("   ❌ ГРЕШКА: ") + error.message());
            ++failed_count;
        } catch (const std::exception& error) {
            out.add_result(QStringLiteral("   ❌ ГРЕШКА: ") + QString::fromUtf8(error.what()));
            ++failed_count;
        }
        close_quietly(link);
    }

    out.add_result(QStringLiteral("\n") + log_rule);
    // Three assigned ports, one that answers, one that is silent and one that is not available,
    // give "2/3" and an orange status with 1 failure.
    out.add_result(QStringLiteral("📊 РЕЗУЛТАТИ ОТ ТЕСТА: %1/%2 работят")
                       .arg(working_count)
                       .arg(working_count + failed_count));
    if (failed_count == 0) {
        out.set_status(QStringLiteral("Всички връзки работят"), StatusColor::green);
    } else {
        out.set_status(QStringLiteral("%1 неуспешни връзки").arg(failed_count),
                       StatusColor::orange);
    }
    out.stop_progress();
}

}  // namespace vedrikon
