#include "workflows/time_set_exchange.h"

#include <algorithm>
#include <memory>

#include "devices/port_names.h"
#include "devices/station_protocol.h"
#include "devices/time_set_timing.h"
#include "model/time_base.h"
#include "seams/console.h"

namespace vedrikon {
namespace {

// One instant read once, so the two values of a command belong to the same second.
class FrozenClock final : public Clock {
  public:
    explicit FrozenClock(TimePoint instant) : instant_(instant) {}
    TimePoint now() const override { return instant_; }

  private:
    TimePoint instant_;
};

SentTime time_at(TimePoint instant, const TimeBase& base) {
    const FrozenClock clock(instant);
    return SentTime{get_current_time_seconds(clock), get_unix_time_2025(clock, base)};
}

// The time-set command for the first whole second it can still arrive at the start of,
// the values it carries and when to write it.
struct PlannedSend {
    SentTime values;
    QByteArray command;
    TimePoint send_at;
};

PlannedSend plan_send(const AppContext& ctx, int device_id, int baud_rate) {
    const TimeBase base = ctx.state.current_time_base();
    const TimedCommand timed =
        time_command_to_second(ctx.clock.now(), baud_rate, [&](TimePoint second) {
            const SentTime values = time_at(second, base);
            return time_set_command(values.time_seconds, device_id, values.unix_time);
        });
    return PlannedSend{time_at(timed.second, base), timed.command, timed.send_at};
}

// Sleeps until `instant` through the exchange's sleeper, in whole milliseconds rounded
// down: a sleep ends a little after its length, seldom before.
void wait_until(const AppContext& ctx, TimePoint instant) {
    const auto remaining = std::chrono::floor<std::chrono::milliseconds>(instant - ctx.clock.now());
    ctx.sleeper.sleep_for(std::max(remaining, std::chrono::milliseconds::zero()));
}

// Waits until the send instant of the next whole second the command can still arrive at
// the start of, and returns what to send then. A wake-up later than the tolerance plans
// again for the following second.
PlannedSend wait_for_send_instant(const AppContext& ctx, int device_id, int baud_rate) {
    for (;;) {
        const PlannedSend planned = plan_send(ctx, device_id, baud_rate);
        wait_until(ctx, planned.send_at);
        if (ctx.clock.now() - planned.send_at <= late_wake_tolerance) return planned;
    }
}

// The settle waits of a station that restarted during the previous attempt: the bytes the
// discard would drop are read instead and looked at for the banner (a station that starts
// fast has sent it by then), and after the second wait the exchange goes on reading until
// the banner has come or banner_wait_limit has passed since the opening. What came after
// the first wait is returned, as the first pending read shows it.
PendingRead settle_and_await_banner(const AppContext& ctx, SerialLink& link,
                                    const ExchangeParameters& row, TimePoint opened) {
    ctx.sleeper.sleep_for(row.first_wait);
    const QByteArray before_discard = pending_bytes(link);
    link.discard_input();
    ctx.sleeper.sleep_for(row.second_wait);
    QByteArray shown = pending_bytes(link);
    const bool had_bytes = !shown.isEmpty();
    shown += await_banner(link, ctx.sleeper, ctx.clock, opened + banner_wait_limit,
                          decode_reply(before_discard + shown));
    if (!holds_banner(decode_reply(before_discard + shown))) {
        ctx.reporter.add_result(
            QStringLiteral("   ⚠️ Устройството не изпрати WRITER_READY до %1 с след отварянето")
                .arg(banner_wait_limit.count()));
    }
    return PendingRead{had_bytes || !shown.isEmpty(), decode_reply(shown)};
}

// Closes the port if it is still open; the closing line only when that succeeded.
void close_link(std::unique_ptr<SerialLink>& link, Reporter* reporter) {
    if (!link) return;
    try {
        link->close();
        if (reporter) reporter->add_result(QStringLiteral("   🔒 Портът е затворен"));
    } catch (...) {
        // A failing close changes nothing for the operator.
    }
    link.reset();
}

QString restarted_every_time_error(int attempts) {
    return QStringLiteral(
               "Устройството се рестартира при всеки опит и не потвърди времето (опит %1)")
        .arg(attempts);
}

}  // namespace

SyncResult sync_single_device(const AppContext& ctx, int device_id, const QString& com_port_given,
                              int attempt, StationStart start) {
    Reporter& log = ctx.reporter;
    SyncResult result;
    const QString com_port = fix_com_name(com_port_given);
    log.add_result(
        QStringLiteral("   🔍 Опит %1: Отваряне на %2...").arg(QString::number(attempt), com_port));

    if (!is_port_available(ctx.serial, com_port)) {
        result.error =
            QStringLiteral("Порт %1 не е достъпен (зает или несъществуващ)").arg(com_port);
        log.add_result(QStringLiteral("   ❌ ") + result.error);
        return result;
    }

    const ExchangeParameters& row = exchange::time_set;
    std::unique_ptr<SerialLink> link;
    try {
        const SerialSettings settings = row.settings(ctx.state.baud_rate());
        link = ctx.serial.open(com_port, settings);
        const TimePoint opened = ctx.clock.now();
        log.add_result(QStringLiteral("   ✅ Портът е отворен успешно"));

        const PendingRead initial = start == StationStart::await_banner
                                        ? settle_and_await_banner(ctx, *link, row, opened)
                                        : settle_and_read(*link, ctx.sleeper, row);
        if (!initial.text.isEmpty()) {
            log.add_result(QStringLiteral("   📥 Получено INIT: ") +
                           reply_preview(initial.text, row.first_preview));
        }

        // A station keeps whole seconds and starts its second when the command's last byte
        // arrives. The command names the next whole second S it can still reach and is
        // written lead ahead of S, so it lands as S begins: the station then runs within
        // the line's jitter of this computer, not up to a second behind. The settle waits
        // above stay minimums; this adds less than a second. The clock is read after them
        // (and anew on every attempt), so the station gets the time of sending.
        const PlannedSend planned = wait_for_send_instant(ctx, device_id, settings.baud_rate);
        const SentTime sent = planned.values;
        result.sent = sent;
        // Only queueing a log line (and the debug line) stands between the wake-up and the
        // write: microseconds.
        const QString command_text =
            time_set_command_text(sent.time_seconds, device_id, sent.unix_time);
        log.add_result(QStringLiteral("   📤 Изпращане: ") + command_text);
        if (ctx.state.debug_mode) {
            console_out(QStringLiteral("DEBUG: Изпращане на %1 на %2").arg(command_text, com_port));
        }
        send_command(*link, planned.command);

        log.add_result(QStringLiteral("   ⏳ Чакане за отговор..."));
        ctx.sleeper.sleep_for(row.reply_wait);
        const PendingRead reply = pending_read(*link);
        if (reply.had_bytes) {
            log.add_result(QStringLiteral("   📥 Получен отговор: ") +
                           reply_preview(reply.text, row.second_preview));
        } else {
            log.add_result(QStringLiteral("   ⚠️ Няма получен отговор"));
        }
        if (const auto warning = line_error_warning(link->take_line_errors(), settings.baud_rate))
            log.add_result(*warning);

        const ReplyClassification classified = classify_reply(reply.text, device_id, attempt);
        result.success = classified.success;
        result.device_info = classified.device_info;
        result.error = classified.error;
        result.station_restarted = classified.station_restarted;
        for (const QString& line : classified.lines) log.add_result(line);
    } catch (const ShutdownRequested&) {
        // The program is closing: release the port quietly and let the worker unwind.
        close_link(link, nullptr);
        throw;
    } catch (const SerialError& error) {
        result.success = false;
        result.error = classify_serial_failure(error, com_port, attempt);
        log.add_result(QStringLiteral("   ❌ ") + result.error);
    } catch (const std::exception& error) {
        result.success = false;
        result.error = classify_other_failure(QString::fromUtf8(error.what()), attempt);
        log.add_result(QStringLiteral("   ❌ ") + result.error);
    }
    close_link(link, &log);
    return result;
}

SyncResult sync_single_device_with_retry(const AppContext& ctx, int device_id,
                                         const QString& com_port) {
    // A count below 1 cannot come from the settings dialog; should one arrive, the station
    // still gets one attempt and the caller a real result.
    const int max_retries = std::max(1, ctx.state.retries());
    const int retry_delay = ctx.state.retry_delay;
    SyncResult result;
    int restarts = 0;
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        const StationStart start =
            result.station_restarted ? StationStart::await_banner : StationStart::as_usual;
        result = sync_single_device(ctx, device_id, com_port, attempt, start);
        if (result.station_restarted) ++restarts;
        if (result.success) break;
        if (attempt == max_retries) {
            if (restarts == max_retries) result.error = restarted_every_time_error(attempt);
            break;
        }
        if (result.station_restarted) {
            ctx.reporter.add_result(
                QStringLiteral("   🔄 Устройството се рестартира, докато му се изпращаше "
                               "времето: изпращаме го отново"));
        }
        ctx.reporter.add_result(QStringLiteral("   ⏳ Опит %1/%2 след %3 секунди...")
                                    .arg(QString::number(attempt + 1), QString::number(max_retries),
                                         QString::number(retry_delay)));
        ctx.sleeper.sleep_for(std::chrono::seconds(retry_delay));
    }
    return result;
}

}  // namespace vedrikon
