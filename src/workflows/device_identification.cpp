/*
 * Finds out which station is on which COM port by opening the ports one at a time and reading the
 * ID each station states. identify() looks first at what arrives unasked, then sends GET_ID, and
 * ask_again_once_started() repeats the request for a station that was still starting.
 * auto_discover_devices() puts the answers into the shared state port by port, and after the last
 * port copies them to the configuration and saves it. A port that fails is logged and passed over,
 * while ShutdownRequested is let through to the caller.
 */
#include "workflows/device_identification.h"

#include <memory>
#include <typeinfo>

#include "devices/station_protocol.h"
#include "model/log_text.h"
#include "model/roster.h"
#include "seams/console.h"
#include "storage/config_file.h"
#include "workflows/port_catalogue.h"

namespace vedrikon {
namespace {

// The pointer form of dynamic_cast gives null for another type instead of throwing, and what() is
// then read as UTF-8.
QString message_of(const std::exception& error) {
    if (const auto* serial = dynamic_cast<const SerialError*>(&error)) return serial->message();
    return QString::fromUtf8(error.what());
}

// The lines of a reply to GET_ID and the ID it states, if any.
std::optional<int> read_get_id_reply(Reporter& log, const PendingRead& reply) {
    // Silence is not logged here; the caller decides what to say about a missing ID.
    if (!reply.had_bytes) return std::nullopt;
    log.add_result(QStringLiteral("   📥 Отговор на GET_ID: ") +
                   reply_preview(reply.text, exchange::identification.second_preview));
    const auto digits = match_device_id(reply.text);
    // Digits that match the pattern may still be refused by parse_id(), which counts as no ID,
    // just like no match.
    const std::optional<int> id = digits ? parse_id(*digits) : std::nullopt;
    if (id) log.add_result(QStringLiteral("   ✅ Открит ID чрез GET_ID: %1").arg(*id));
    return id;
}

}  // namespace

// Lines come in ascending ID order, the order of the std::map. The mark compares the key with the
// ID in the record; auto_discover_devices() writes the same ID to both, so its records show "✓".
QString discovered_display_text(const std::map<int, DiscoveryRecord>& discovered) {
    if (discovered.empty()) return QStringLiteral("⚠️ Няма открити устройства\n");
    QString text;
    for (const auto& [device_id, record] : discovered) {
        const QString port = record.port.isEmpty() ? QStringLiteral("N/A") : record.port;
        text += QStringLiteral("%1 %2 → %3 (ID:%4)\n")
                    .arg(record.actual_id == device_id ? QStringLiteral("✓") : QStringLiteral("⚠️"),
                         get_device_name(device_id), port, QString::number(record.actual_id));
    }
    return text;
}

void DeviceIdentification::update_discovered_display() {
    const std::map<int, DiscoveryRecord> discovered =
        ctx_.state.shared.read([](const SharedState& s) { return s.discovered_devices; });
    ctx_.view.set_discovered_text(discovered_display_text(discovered));
}

// Returns nothing when no usable ID was stated and does not check the ID against the roster, which
// is left to the caller. Serial failures leave as exceptions, and the unique_ptr then destroys the
// link.
std::optional<int> DeviceIdentification::identify(const PortInfo& port) {
    Reporter& log = ctx_.reporter;
    const ExchangeParameters& row = exchange::identification;
    const SerialSettings settings = row.settings(ctx_.state.baud_rate());
    std::unique_ptr<SerialLink> link = ctx_.serial.open(port.device, settings);
    // The banner limit is counted from here, so the settling time and the wait for the first reply
    // are part of it.
    const TimePoint opened = ctx_.clock.now();
    std::optional<int> found;
    const PendingRead first = settle_and_read(*link, ctx_.sleeper, row);
    if (first.had_bytes) {
        log.add_result(QStringLiteral("   📥 Получено: ") +
                       reply_preview(first.text, row.first_preview));
        if (const auto digits = match_writer_ready(first.text)) {
            // When parse_id() refuses the digits, found stays empty and GET_ID is still sent.
            if (const auto id = parse_id(*digits)) {
                found = id;
                log.add_result(QStringLiteral("   ✅ Открит WRITER_READY с ID: %1").arg(*id));
            }
        }
        // Tried even after a WRITER_READY match, and it overrides it: a text with WRITER_READY for
        // 7 and a Device ID of 9 gives 9.
        if (const auto digits = match_device_id(first.text)) {
            if (const auto id = parse_id(*digits)) {
                found = id;
                log.add_result(QStringLiteral("   ✅ Открит Device ID: %1").arg(*id));
            }
        }
    }
    if (!found) {
        send_command(*link, get_id_command);
        ctx_.sleeper.sleep_for(row.reply_wait);
        const PendingRead second = pending_read(*link);
        found = read_get_id_reply(log, second);
        // The reply without an ID is handed on, since it may already hold the banner or its
        // beginning.
        if (!found) found = ask_again_once_started(*link, opened, second);
    }
    // Must come before close(), and is reached whether or not an ID was found.
    if (const auto warning = line_error_warning(link->take_line_errors(), settings.baud_rate))
        log.add_result(*warning);
    link->close();
    return found;
}

// Separates a station that was still starting from one that gives no ID. It waits for the banner
// until the limit, and only when the banner is seen sends GET_ID once more, so a port gets at most
// two requests.
std::optional<int> DeviceIdentification::ask_again_once_started(SerialLink& link, TimePoint opened,
                                                                const PendingRead& reply) {
    Reporter& log = ctx_.reporter;
    const ExchangeParameters& row = exchange::identification;
    const QByteArray later =
        await_banner(link, ctx_.sleeper, ctx_.clock, opened + banner_wait_limit, reply.text);
    if (!later.isEmpty()) {
        log.add_result(QStringLiteral("   📥 Получено: ") +
                       reply_preview(decode_reply(later), row.first_preview));
    }
    // The two reads are joined for the check: a banner cut into "WRITER_" and "READY" shows in
    // neither part alone.
    if (!holds_banner(reply.text + decode_reply(later))) {
        log.add_result(QStringLiteral("   ⚠️ Няма Device ID в отговора на GET_ID, а "
                                      "устройството не изпрати WRITER_READY до %1 с след "
                                      "отварянето")
                           .arg(banner_wait_limit.count()));
        return std::nullopt;
    }
    // The request came while the station was in its bootloader or set-up and was lost.
    log.add_result(
        QStringLiteral("   🔄 Устройството стартира след заявката (WRITER_READY): GET_ID отново"));
    send_command(link, get_id_command);
    ctx_.sleeper.sleep_for(row.reply_wait);
    const std::optional<int> found = read_get_id_reply(log, pending_read(link));
    if (!found) {
        log.add_result(QStringLiteral("   ⚠️ Няма Device ID и в отговора на повторния GET_ID"));
    }
    return found;
}

// Failures have two levels: one inside the port loop costs only that port, while one outside it,
// such as from list_ports(), ends the discovery with a red status. IDs already put into the shared
// state stay there in both cases.
void DeviceIdentification::auto_discover_devices(const std::function<void()>& refresh_others) {
    Reporter& log = ctx_.reporter;
    AppState& state = ctx_.state;
    log.set_status(QStringLiteral("Автоматично разпознаване на устройства..."), StatusColor::blue);
    log.start_progress();
    log.add_result(QStringLiteral("\n🔎 АВТОМАТИЧНО РАЗПОЗНАВАНЕ НА УСТРОЙСТВА"));
    log.add_result(log_rule);
    log.add_result(QStringLiteral("Търсене на реалните Device ID от всяко устройство..."));
    try {
        // Only the discovered devices start afresh. actual_device_ids is kept, so a port that is
        // absent or silent this time keeps the ID learned before.
        state.shared.write([](SharedState& s) { s.discovered_devices.clear(); });
        const std::vector<PortInfo> ports = ctx_.serial.list_ports();
        // Returns before the configuration is touched, so a scan without ports leaves the stored
        // mapping as it was.
        if (ports.empty()) {
            log.add_result(QStringLiteral("❌ Няма намерени COM портове!"));
            log.stop_progress();
            return;
        }
        log.add_result(QStringLiteral("📡 Сканиране на %1 порта...").arg(ports.size()));
        // Starts from the stored mapping, or from an empty object when there is none or it is not
        // an object. With COM3 stored as 5 and 7 now found on COM4, the result holds both.
        ordered_json mapping = state.shared.read([](const SharedState& s) {
            const auto it = s.config.json().find("port_device_mapping");
            return it != s.config.json().end() && it->is_object() ? *it : ordered_json::object();
        });

        int port_index = 0;
        for (const PortInfo& port : ports) {
            log.set_status(counted_status(QStringLiteral("Разпознаване на ") + port.device,
                                          ++port_index, static_cast<int>(ports.size())),
                           StatusColor::blue);
            log.add_result(QString());
            log.add_result(QStringLiteral("🔌 Порт: ") + port.device);
            log.add_result(QStringLiteral("   Сериен номер: ") +
                           (port.serial_number && !port.serial_number->isEmpty()
                                ? *port.serial_number
                                : QStringLiteral("N/A")));
            log.add_result(QStringLiteral("   VID:PID: ") + vid_pid_text(port));
            try {
                const std::optional<int> id = identify(port);
                if (!id) {
                    log.add_result(
                        QStringLiteral("   ⚠️ Не можа да се определи ID на "
                                       "устройството"));
                    continue;
                }
                const bool roster = is_roster_device(*id);
                // The ID is learned for the port even when it is not in the roster, which lets
                // distribute_devices() report it as unknown. The discovery record and the mapping
                // entry are made for roster stations only.
                state.shared.write([&](SharedState& s) {
                    s.actual_device_ids.set(port.device, *id);
                    if (roster) {
                        // Keyed by station: when COM3 and COM5 both state 7, the record for COM5
                        // replaces the one for COM3, while both ports keep their learned ID. The
                        // summary then counts 1 device for these 2 IDs.
                        s.discovered_devices[*id] =
                            DiscoveryRecord{port.device, port.serial_number, vid_pid_text(port),
                                            QStringLiteral("auto_discover"), *id};
                    }
                });
                if (roster) {
                    mapping[port.device.toStdString()] = *id;
                    log.add_result(QStringLiteral("   ✅ Разпознато устройство: %1 [бл:%2] (ID:%3)")
                                       .arg(get_device_name(*id),
                                            QString::number(get_device_block(*id)),
                                            QString::number(*id)));
                } else {
                    log.add_result(QStringLiteral("   ⚠️ Открит е ID %1, но не е в списъка с "
                                                  "устройства!")
                                       .arg(*id));
                }
            } catch (const ShutdownRequested&) {
                // Caught ahead of the general handler so that a shutdown cannot be logged as a
                // communication error and the scan go on to the next port.
                throw;
            } catch (const std::exception& error) {
                // The link closed itself when identify() unwound.
                log.add_result(QStringLiteral("   ⚠️ Грешка при комуникация: ") + message_of(error));
            }
        }

        std::size_t discovered_count = 0;
        std::size_t id_count = 0;
        std::map<int, DiscoveryRecord> discovered;
        // The configuration values and the figures of the summary are taken in one write, so they
        // describe the same state. The "actual_device_ids" object is built anew from the whole map
        // and replaces the stored one.
        state.shared.write([&](SharedState& s) {
            s.config.set("port_device_mapping", mapping);
            ordered_json ids = ordered_json::object();
            for (const auto& [name, id] : s.actual_device_ids) ids[name.toStdString()] = id;
            s.config.set("actual_device_ids", ids);
            discovered = s.discovered_devices;
            discovered_count = discovered.size();
            id_count = s.actual_device_ids.size();
        });
        // Follows the write that fills the configuration. A failed save adds a line to the log and
        // the run goes on, with the results still in memory.
        if (!ctx_.config_file.save_config()) log.add_result(ctx_.config_file.save_failure_line());

        log.add_result(QLatin1Char('\n') + log_rule);
        log.add_result(QStringLiteral("📊 ОБОБЩЕНИЕ:"));
        log.add_result(QStringLiteral("   ✅ Открити устройства: %1").arg(discovered_count));
        log.add_result(QStringLiteral("   ✅ Запаметени ID-та: %1").arg(id_count));
        if (!discovered.empty()) {
            log.add_result(QString());
            log.add_result(QStringLiteral("📋 Списък на откритите устройства:"));
            for (const auto& [device_id, record] : discovered) {
                log.add_result(QStringLiteral("   • %1 → %2 [бл:%3] (ID:%4)")
                                   .arg(get_device_name(device_id), record.port,
                                        QString::number(get_device_block(device_id)),
                                        QString::number(record.actual_id)));
            }
        }

        update_discovered_display();
        // The callback may be empty, and calling an empty std::function would throw. It runs last,
        // when the shared state and the configuration already hold the new results.
        if (refresh_others) refresh_others();
        log.set_status(QStringLiteral("Открити %1 устройства").arg(discovered_count),
                       StatusColor::green);
    } catch (const ShutdownRequested&) {
        // The rethrow leaves the function here, so the stop_progress() at the end would not be
        // reached.
        log.stop_progress();
        throw;
    } catch (const std::exception& error) {
        log.add_result(QStringLiteral("❌ Грешка при разпознаване: ") + message_of(error));
        console_err(QStringLiteral("auto_discover_devices: %1: %2")
                        .arg(QString::fromLatin1(typeid(error).name()), message_of(error)));
        log.set_status(QStringLiteral("Грешка при разпознаване"), StatusColor::red);
    }
    log.stop_progress();
}

}  // namespace vedrikon
