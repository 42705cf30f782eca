/*
 * Lists the system's COM ports and keeps three pictures of them in step: the ordered list of names
 * in AppState, the per-port records in the locked shared state, and the lines, count and choices
 * on screen. A scan rebuilds all three from the system, the name repair works only on what an
 * earlier scan left, and the diagnosis asks the system again but stores only the records. Errors
 * in scanning and diagnosing end as a log line and a red status, not as an exception to the
 * caller.
 */
#include "workflows/port_catalogue.h"

#include <algorithm>

#include "devices/port_names.h"
#include "devices/station_protocol.h"
#include "model/log_text.h"

namespace vedrikon {
namespace {

QString or_na(const std::optional<QString>& text) {
    // A string that is present but empty counts as missing too, so the log does not show a label
    // with nothing after it.
    return text && !text->isEmpty() ? *text : QStringLiteral("N/A");
}

QString message_of(const std::exception& error) {
    // SerialError carries its text as a QString of its own; any other exception has only what(),
    // which is read as UTF-8.
    if (const auto* serial = dynamic_cast<const SerialError*>(&error)) return serial->message();
    return QString::fromUtf8(error.what());
}

}  // namespace

QString serial_info(const std::optional<QString>& serial_number) {
    if (!serial_number || serial_number->isEmpty()) return {};
    // The leading space is part of the result, so callers append it straight to a name or
    // description and get no stray gap when there is no serial number.
    return QStringLiteral(" [SN:") + preview(*serial_number, 8) + QLatin1Char(']');
}

QString vid_pid_text(const PortInfo& port) {
    // Presence is tested before the values are read, and a zero in either half makes the whole
    // pair N/A. The numbers come out in decimal: 0x0403 and 0x6001 give "1027:24577".
    if (!port.vid || !port.pid || *port.vid == 0 || *port.pid == 0) return QStringLiteral("N/A");
    return QStringLiteral("%1:%2").arg(*port.vid).arg(*port.pid);
}

void PortCatalogue::scan_ports() {
    Reporter& log = ctx_.reporter;
    AppState& state = ctx_.state;
    log.set_status(QStringLiteral("Сканиране на COM портове..."), StatusColor::blue);
    log.start_progress();
    // Declared outside the try block so that the handler can still show the lines built before a
    // failure.
    QStringList lines;
    try {
        // The old results go before the system is asked, so a failed listing does not leave ports
        // from the previous scan in the list. The learned station IDs are not cleared, which is
        // why a rescanned port can show its ID again.
        state.available_ports.clear();
        state.shared.write([](SharedState& s) { s.port_details.clear(); });
        ctx_.view.set_port_lines({});

        std::vector<PortInfo> ports = ctx_.serial.list_ports();
        if (ports.empty()) log.add_result(QStringLiteral("⚠️ НЯМА НАМЕРЕНИ COM ПОРТОВЕ!"));
        // The order is that of plain text on the unrepaired names, so COM10 comes before COM2.
        // Stability matters for equal names: they keep the system's order, and that decides which
        // record wins below.
        std::stable_sort(ports.begin(), ports.end(),
                         [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });

        for (const PortInfo& port : ports) {
            const QString name = fix_com_name(port.device);
            // Storing the record and reading the learned ID share one hold of the lock. Both use
            // the repaired name as the key.
            const std::optional<int> id = state.shared.write([&](SharedState& s) {
                s.port_details[name] = port;  // a later duplicate replaces the record
                return s.actual_device_ids.get(name);
            });
            // Two listed ports can repair to one name. The name and its line are then added once,
            // from the first of them, while port_details holds the last.
            if (state.available_ports.contains(name)) continue;
            state.available_ports.append(name);
            lines << QStringLiteral("%1 - %2%3 [ID:%4]")
                         .arg(name, port.description.value_or(QString()),
                              serial_info(port.serial_number),
                              id ? QString::number(*id) : QStringLiteral("?"));
        }
        ctx_.view.set_port_lines(lines);

        const auto count = state.available_ports.size();
        if (count > 0) {
            ctx_.view.set_ports_count(static_cast<int>(count));
            log.add_result(QStringLiteral("✅ Намерени %1 COM порта").arg(count));
            log.set_status(QStringLiteral("Намерени %1 COM порта").arg(count), StatusColor::green);
        } else {
            ctx_.view.set_ports_count(0);
            log.set_status(QStringLiteral("Няма намерени COM портове"), StatusColor::red);
        }
        // Runs for an empty list as well, so the choices of an earlier scan do not stay
        // selectable.
        ctx_.view.set_port_choices(state.available_ports);
    } catch (const std::exception& error) {
        // When the listing itself failed there are no lines, and the view stays as empty as it was
        // made at the start.
        if (!lines.isEmpty()) ctx_.view.set_port_lines(lines);
        log.add_result(QStringLiteral("❌ Грешка при сканиране на портове: ") + message_of(error));
        log.set_status(QStringLiteral("Грешка при сканиране"), StatusColor::red);
    }
    // Reached after success and after a handled error alike, because the handler does not return
    // or rethrow.
    log.stop_progress();
}

void PortCatalogue::fix_com_names() {
    AppState& state = ctx_.state;
    if (state.available_ports.isEmpty()) {
        ctx_.prompter.show_warning(QStringLiteral("Предупреждение"),
                                   QStringLiteral("Няма COM портове за поправяне!"));
        return;
    }
    ctx_.view.set_port_lines({});
    QStringList fixed;
    QStringList lines;
    // The lock is held for the whole loop, so the serial numbers and IDs shown belong to one state
    // of the shared data.
    state.shared.read([&](const SharedState& s) {
        for (const QString& port : state.available_ports) {
            const QString name = fix_com_name(port);
            // Names that become equal after repair collapse into one entry, at the place of the
            // first.
            if (fixed.contains(name)) continue;
            fixed.append(name);
            // Records and IDs are looked up under the name as it stood before the repair; only the
            // shown text uses the repaired one. A port without a record simply gets no serial
            // number part.
            const auto details = s.port_details.find(port);
            const auto id = s.actual_device_ids.get(port);
            lines << name +
                         serial_info(details == s.port_details.end()
                                         ? std::nullopt
                                         : details->second.serial_number) +
                         QStringLiteral(" [ID:%1]")
                             .arg(id ? QString::number(*id) : QStringLiteral("?"));
        }
    });
    ctx_.view.set_port_lines(lines);
    // Replaced only now, since the loop above walks this same list.
    state.available_ports = fixed;
    ctx_.view.set_ports_count(static_cast<int>(fixed.size()));
    ctx_.reporter.add_result(QStringLiteral("✅ Имената на COM портовете са поправени:"));
    for (const QString& port : fixed) ctx_.reporter.add_result(QStringLiteral("   • ") + port);
    ctx_.view.set_port_choices(fixed);
    ctx_.reporter.set_status(QStringLiteral("COM имената са поправени"), StatusColor::green);
}

void PortCatalogue::diagnose_ports() {
    Reporter& log = ctx_.reporter;
    log.set_status(QStringLiteral("Диагностика на портове..."), StatusColor::blue);
    log.start_progress();
    log.add_result(QStringLiteral("\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ"));
    log.add_result(log_rule);
    try {
        // A fresh listing in the system's own order; the names found by the last scan and the
        // choices on screen are left as they are.
        const std::vector<PortInfo> ports = ctx_.serial.list_ports();
        log.add_result(QStringLiteral("Общо намерени портове: %1").arg(ports.size()));
        int i = 0;
        for (const PortInfo& port : ports) {
            // Both values go into one arg call, which fills the markers in a single pass, so a
            // percent sign in a device name is not taken for a marker. That form takes strings,
            // hence the conversion of the number.
            log.add_result(
                QStringLiteral("\n--- Порт %1: %2 ---").arg(QString::number(++i), port.device));
            log.add_result(QStringLiteral("  Описание: ") + port.description.value_or(QString()));
            log.add_result(QStringLiteral("  Производител: ") + or_na(port.manufacturer));
            log.add_result(QStringLiteral("  VID:PID: ") + vid_pid_text(port));
            log.add_result(QStringLiteral("  Сериен номер: ") + or_na(port.serial_number));
            ctx_.state.shared.write([&](SharedState& s) { s.port_details[port.device] = port; });
            // The inner handler keeps a port that cannot be opened from ending the run: its
            // failure is logged and the next port follows. The outer one is left for errors such
            // as a failed listing.
            try {
                // The test opens the port at the configured baud rate and closes it at once,
                // without sending a command. The success line comes after the close, so an error
                // in either step counts as not accessible.
                const auto link = ctx_.serial.open(
                    port.device, exchange::diagnostics_open_test.settings(ctx_.state.baud_rate()));
                link->close();
                log.add_result(QStringLiteral("  ✅ Портът е достъпен"));
            } catch (const std::exception& error) {
                log.add_result(QStringLiteral("  ❌ Портът НЕ е достъпен: ") + message_of(error));
            }
        }
        log.add_result(QLatin1Char('\n') + log_rule);
        log.set_status(QStringLiteral("Диагностиката завърши"), StatusColor::green);
    } catch (const std::exception& error) {
        log.add_result(QStringLiteral("❌ Грешка при диагностика: ") + message_of(error));
        log.set_status(QStringLiteral("Грешка при диагностика"), StatusColor::red);
    }
    log.stop_progress();
}

}  // namespace vedrikon
