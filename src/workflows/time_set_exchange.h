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
};

// One time-set exchange with the station on com_port (repaired inside). After the settle
// waits the command is timed to arrive as the next reachable whole second begins and
// names that second; the result carries what was sent. Reports only through
// ctx.reporter; throws only ShutdownRequested.
SyncResult sync_single_device(const AppContext& ctx, int device_id, const QString& com_port,
                              int attempt = 1);

// Up to max_retries exchanges (at least one), retry_delay seconds apart; the result of the
// last attempt made.
SyncResult sync_single_device_with_retry(const AppContext& ctx, int device_id,
                                         const QString& com_port);

}  // namespace vedrikon
