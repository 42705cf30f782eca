#pragma once

#include <QString>

namespace vedrikon {

// The rule under most section headers of the results log: 60 "=".
inline const QString log_rule = QString(60, QLatin1Char('='));

// One results-log entry: "[{timestamp}] {message}\n". A message that begins with a line
// break thus shows as a stamp-only line with the message on unstamped lines below.
inline QString format_log_entry(const QString& timestamp, const QString& message) {
    return QLatin1Char('[') + timestamp + QStringLiteral("] ") + message + QLatin1Char('\n');
}

// The status line of one step of a run over ports or stations, counting them as the
// operator waits: "{doing} ({index}/{total})...", index from 1.
inline QString counted_status(const QString& doing, int index, int total) {
    return QStringLiteral("%1 (%2/%3)...").arg(doing).arg(index).arg(total);
}

// The log's content as copied and exported: every line, followed by one more line break.
inline QString log_content(const QString& plain_text) {
    return plain_text + QLatin1Char('\n');
}

}  // namespace vedrikon
