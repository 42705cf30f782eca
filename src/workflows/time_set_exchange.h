#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "model/app_context.h"

namespace vedrikon {

// The values a time-set command carried: those of the whole second it arrived at.
struct SentTime {
    int time_seconds = 0;        // seconds of day
    std::int64_t unix_time = 0;  // seconds since the base instant
};

// The outcome of one time-set exchange.
struct SyncResult {
    bool success = false;
    QString device_info = QStringLiteral("Неизвестно");
    QString error;
    // The values of the command shown in "📤 Изпращане" and written; empty when the
    // exchange ended before it got that far.
    std::optional<SentTime> sent;
    // The reply held the station's ready banner: it restarted while the command was on its
    // way (see classify_reply). The next attempt waits for it to be ready.
    bool station_restarted = false;
};

// How an attempt treats the station's start after the opening of its port.
enum class StationStart {
    // The settle waits alone: a station that starts within them (most do) loses nothing.
    as_usual,
    // The station restarted during the previous attempt, so it starts slowly: before the
    // command is planned, wait for its ready banner, up to banner_wait_limit after the
    // opening.
    await_banner,
};

// One time-set exchange with the station on com_port (repaired inside). After the settle
// waits the command is timed to arrive as the next reachable whole second begins and
// names that second; the result carries what was sent. Reports only through
// ctx.reporter; throws only ShutdownRequested.
SyncResult sync_single_device(const AppContext& ctx, int device_id, const QString& com_port,
                              int attempt = 1, StationStart start = StationStart::as_usual);

// Up to max_retries exchanges (at least one), retry_delay seconds apart; the result of the
// last attempt made. An attempt whose station restarted is followed by one that waits for
// the station's banner; when every attempt saw a restart, the error says so.
SyncResult sync_single_device_with_retry(const AppContext& ctx, int device_id,
                                         const QString& com_port);

}  // namespace vedrikon
