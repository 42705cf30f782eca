/*
 * Builds, edits, clears and shows the map from station ID to COM port that is held in the shared
 * state. A rebuild takes the IDs learned on the ports, a manual choice sets one station after its
 * questions, and clearing empties the map. Each of them changes the shared state first, and only
 * then saves the map, redraws the box and refreshes the statistics, because the redraw reads the
 * state again. The box compares the station a port is assigned to with the ID learned on that
 * port.
 */
#include "workflows/assignments.h"

#include <QRegularExpression>
#include <exception>

#include "model/log_text.h"
#include "model/roster.h"
#include "seams/console.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "workflows/station_outcome.h"

namespace vedrikon {
namespace {

// Both writes of a change of the map; a failed one said in the log (once: the second
// fails for the same reason as the first).
void save_assignments(const AppContext& ctx) {
    // Both results are taken before either is tested. With the two calls joined by || in the
    // condition, a failed first save would skip the second.
    const bool assignments_saved = ctx.config_file.save_device_assignments();
    const bool mapping_saved = ctx.config_file.save_port_mapping();
    if (!assignments_saved || !mapping_saved)
        ctx.reporter.add_result(ctx.config_file.save_failure_line());
}

QString id_text(const std::optional<int>& id) {
    return id ? QString::number(*id) : QStringLiteral("?");
}

// Every change of the map is written twice (assignments, then the port mapping), then
// shown in the box and counted in the statistics line.
void save_and_refresh(const AppContext& ctx) {
    save_assignments(ctx);
    update_assignments_display(ctx);
    refresh_statistics(ctx.database, ctx.view);
}

}  // namespace

// Walks all_devices and not the map, which gives the lines their order; an assigned ID outside
// that list gets no line.
QString assignments_display_text(const AppState& state) {
    const auto assignments = assignments_snapshot(state);
    if (assignments.empty()) return QStringLiteral("⚠️ Няма зададени назначения");
    QString text;
    for (const int device_id : all_devices) {
        const auto port = assigned_port(state, device_id);
        if (!port) continue;
        const std::optional<int> actual_id = state.learned_id(*port);
        // For station 7 on COM3: nothing learned on COM3 gives "?", a learned 7 gives "✓", and a
        // learned 9 gives "⚠️" with "(ID:9)" at the end of the line.
        const QString status = !actual_id                ? QStringLiteral("?")
                               : *actual_id == device_id ? QStringLiteral("✓")
                                                         : QStringLiteral("⚠️");
        text += QStringLiteral("%1 %2 → %3 (ID:%4)\n")
                    .arg(status, get_device_name(device_id), *port, id_text(actual_id));
    }
    return text;
}

void update_assignments_display(const AppContext& ctx) {
    ctx.view.set_assignments_text(assignments_display_text(ctx.state));
}

// Opens no port: it works from the available ports and the IDs learned earlier. When anything was
// learned the whole map is replaced, manual entries included. When nothing was learned the old map
// stays, and is saved and shown again.
void distribute_devices(const AppContext& ctx) {
    AppState& state = ctx.state;
    if (state.available_ports.isEmpty()) {
        ctx.prompter.show_warning(
            QStringLiteral("Предупреждение"),
            QStringLiteral("Няма намерени COM портове!\n\nМоля, проверете:\n1. Устройствата "
                           "свързани ли са?\n2. Имат ли инсталирани драйвери?\n3. Натиснете "
                           "'Сканирай' отново"));
        return;
    }
    ctx.reporter.set_status(QStringLiteral("Автоматично разпределяне на устройства..."),
                            StatusColor::blue);
    ctx.reporter.start_progress();
    try {
        ctx.reporter.add_result(QStringLiteral("\n📊 АВТОМАТИЧНО РАЗПРЕДЕЛЯНЕ НА УСТРОЙСТВА"));
        ctx.reporter.add_result(log_rule);
        ctx.reporter.add_result(
            QStringLiteral("🔌 Налични COM портове: %1").arg(state.available_ports.size()));
        int i = 0;
        for (const QString& port : state.available_ports) {
            ctx.reporter.add_result(QStringLiteral("   %1. %2 (ID:%3)")
                                        .arg(++i)
                                        .arg(port, id_text(state.learned_id(port))));
        }

        // The learned IDs are copied out, so the loop below, which writes to the log, runs outside
        // the read.
        const OrderedMap<QString, int> learned =
            state.shared.read([](const SharedState& s) { return s.actual_device_ids; });
        if (!learned.empty()) {
            ctx.reporter.add_result(QString());
            ctx.reporter.add_result(
                QStringLiteral("📌 ИЗПОЛЗВАНЕ НА РЕАЛНИТЕ ID-ТА НА УСТРОЙСТВАТА:"));
            // Built aside and put in place at once, so a running worker sees the old map or
            // the new one, never an empty one in between.
            OrderedMap<int, QString> assignments;
            for (const auto& [port, actual_id] : learned) {
                // A learned ID may belong to a port that is no longer in the list; such a port
                // gets no station and no line.
                if (!state.available_ports.contains(port)) continue;
                if (is_roster_device(actual_id)) {
                    // The key is the station ID, so two ports that reported the same ID make one
                    // entry, and the size logged below counts stations, not ports.
                    assignments.set(actual_id, port);
                    ctx.reporter.add_result(QStringLiteral("   ✅ %1 → %2 [бл:%3] (ID:%4)")
                                                .arg(get_device_name(actual_id), port)
                                                .arg(get_device_block(actual_id))
                                                .arg(actual_id));
                } else {
                    // An ID outside the roster is reported but not assigned, as no station stands
                    // for it.
                    ctx.reporter.add_result(
                        QStringLiteral("   ⚠️ Непознат ID %1 на порт %2").arg(actual_id).arg(port));
                }
            }
            state.shared.write([&](SharedState& s) { s.device_assignments = assignments; });
            ctx.reporter.add_result(
                QStringLiteral("\n✅ Разпределени устройства според реалните им ID-та: %1")
                    .arg(assignments.size()));
        } else {
            ctx.reporter.add_result(QString());
            ctx.reporter.add_result(
                QStringLiteral("⚠️ Няма открити реални ID-та. Моля, първо използвайте 'Автоматично "
                               "разпознаване'!"));
        }
        // Read from the shared state after the write, so the warning fits both branches: the new
        // map, or the old one when nothing was learned.
        if (const std::vector<int> missing = unassigned_stations(state); !missing.empty()) {
            ctx.reporter.add_result(QStringLiteral("⚠️ Без порт (няма да получат време): ") +
                                    station_names(missing));
        }
        save_and_refresh(ctx);
        ctx.reporter.set_status(
            QStringLiteral("Разпределени %1 устройства").arg(assignment_count(state)),
            StatusColor::green);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        ctx.reporter.add_result(QStringLiteral("❌ Грешка при разпределяне на устройства: ") +
                                message);
        console_err(QStringLiteral("distribute_devices: ") + message);
        ctx.reporter.set_status(QStringLiteral("Грешка при разпределяне"), StatusColor::red);
    }
    // Stands after the catch, so the progress started above is also stopped when a std::exception
    // cut the work short.
    ctx.reporter.stop_progress();
}

// Only a text with "(" is cut at the first white space: "13 (Старт)" becomes "13" and gives 13.
// Without a bracket the whole trimmed text must be a number, so "13 x" gives nothing. A number
// that is not in the roster gives nothing either.
std::optional<int> parse_device_text(const QString& device_text) {
    QString number = device_text.trimmed();
    if (device_text.contains(QLatin1Char('('))) {
        // Cuts the trimmed copy: with a leading blank still there, the part before the first white
        // space would be empty.
        number = number.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
    }
    bool ok = false;
    const int device_id = number.toInt(&ok);
    if (!ok || !is_roster_device(device_id)) return std::nullopt;
    return device_id;
}

// Checks and asks everything before it changes anything, so a "no" to any question leaves the map
// as it was. The question about a different learned ID comes first, then one for each other
// station that holds the port.
void set_manual_assignment(const AppContext& ctx, const QString& device_text,
                           const QString& com_port) {
    const QString warning_title = QStringLiteral("Предупреждение");
    // A port text of blanks names no port: it is refused like an empty one.
    if (device_text.trimmed().isEmpty() || com_port.trimmed().isEmpty()) {
        ctx.prompter.show_warning(warning_title,
                                  QStringLiteral("Моля, изберете устройство и COM порт!"));
        return;
    }
    const std::optional<int> parsed = parse_device_text(device_text);
    if (!parsed) {
        ctx.prompter.show_error(QStringLiteral("Грешка"), QStringLiteral("Невалидно устройство!"));
        return;
    }
    const int device_id = *parsed;
    AppState& state = ctx.state;

    // 0 when nothing was learned on the port (or 0 was: no station has that ID).
    const int actual_id = state.learned_id(com_port).value_or(0);
    // With 9 learned on COM4, choosing station 7 asks first; a learned 7, or nothing learned, goes
    // straight on.
    if (actual_id != 0 && actual_id != device_id) {
        const QString question =
            QStringLiteral(
                "На порт %1 е открито устройство с ID %2.\nВие задавате ID %3. Това "
                "вероятно НЯМА да работи!\nЖелаете ли да продължите?")
                .arg(com_port)
                .arg(actual_id)
                .arg(device_id);
        if (!ctx.prompter.ask_yes_no(warning_title, question)) return;
    }

    std::vector<int> displaced;
    // Runs over a snapshot, since each question waits for the operator. The stations to remove are
    // only noted here and are erased together below.
    for (const auto& [other_id, port] : assignments_snapshot(state)) {
        // The chosen station itself is passed over, so giving it the port it already has raises no
        // question.
        if (port != com_port || other_id == device_id) continue;
        const QString question =
            QStringLiteral("Порт %1 вече е зададен на %2.\nЖелаете ли да го презапишете?")
                .arg(com_port, get_device_name(other_id));
        if (!ctx.prompter.ask_yes_no(warning_title, question)) return;
        displaced.push_back(other_id);
    }

    // Overwriting moves the port: one port never stands for two stations.
    state.shared.write([&](SharedState& s) {
        // The erasing and the new entry share one write, so no reader finds the port without a
        // station, or with two, between them.
        for (const int other_id : displaced) s.device_assignments.erase(other_id);
        s.device_assignments.set(device_id, com_port);
    });
    const QString actual_info =
        actual_id != 0 ? QStringLiteral(" (ID:%1)").arg(actual_id) : QString();
    ctx.reporter.add_result(QStringLiteral("✅ Ръчно зададено: %1 [бл:%2] → %3%4")
                                .arg(get_device_name(device_id))
                                .arg(get_device_block(device_id))
                                .arg(com_port, actual_info));
    save_and_refresh(ctx);
    ctx.reporter.set_status(
        QStringLiteral("Зададено %1 на %2").arg(get_device_name(device_id), com_port),
        StatusColor::green);
}

// Empties only the assignments. The learned IDs stay, so distribute_devices() can rebuild the map
// from them without another discovery, for the ports still listed.
void clear_all_assignments(const AppContext& ctx) {
    if (!ctx.prompter.ask_yes_no(QStringLiteral("Потвърждение"),
                                 QStringLiteral("Наистина ли искате да изчистите всички "
                                                "назначения?"))) {
        return;
    }
    ctx.state.shared.write([](SharedState& s) { s.device_assignments.clear(); });
    ctx.reporter.add_result(QStringLiteral("🗑️ Всички назначения са изчистени"));
    save_assignments(ctx);
    update_assignments_display(ctx);
    refresh_statistics(ctx.database, ctx.view);
    ctx.reporter.set_status(QStringLiteral("Назначенията са изчистени"), StatusColor::orange);
}

}  // namespace vedrikon
