/*
 * Computes base instants, elapsed seconds and local times of day from the Clock passed in, which
 * supplies both the instant and the zone. for_year fixes the base that get_unix_time_2025 later
 * counts from, while the time-of-day functions go through local_tm.
 */
#include "model/time_base.h"

#include <cmath>
#include <ctime>

namespace vedrikon {
namespace {

std::tm local_tm(const Clock& clock) {
    return clock.zone().local_time(std::chrono::system_clock::to_time_t(clock.now()));
}

}  // namespace

std::optional<TimeBase> TimeBase::for_year(int year, const Clock& clock) {
    if (year < 1 || year > 9999) return std::nullopt;  // no local calendar date outside
    std::tm midnight{};
    // tm_year counts from 1900, so 2025 is stored as 125.
    midnight.tm_year = year - 1900;
    midnight.tm_mon = 0;
    midnight.tm_mday = 1;
    // The offset is the one in force on 1 January, whatever today's is.
    const std::optional<std::time_t> instant = clock.zone().instant_of(midnight);
    if (!instant) return std::nullopt;
    return TimeBase{year, static_cast<std::int64_t>(*instant)};
}

std::int64_t get_unix_time_2025(const Clock& clock, const TimeBase& base) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(clock.now().time_since_epoch()).count();
    // Subtracting before dividing keeps the fraction: half a second before the base is -500000,
    // which gives 0, not -1.
    const std::int64_t elapsed_us = since_epoch - base.base_unix_time * 1'000'000;
    return elapsed_us / 1'000'000;  // C++ division truncates toward zero
}

int get_current_time_seconds(const Clock& clock) {
    const std::tm tm = local_tm(clock);
    // A leap second reported as 60 is held at 59, so the largest result is 86399.
    return tm.tm_hour * 3600 + tm.tm_min * 60 + std::min(tm.tm_sec, 59);
}

QString format_local_time(const Clock& clock, const char* format) {
    const std::tm tm = local_tm(clock);
    char buffer[64];
    // strftime returns 0 when the text and its terminator do not fit the buffer, and the result is
    // then an empty string.
    const size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
    return QString::fromUtf8(buffer, static_cast<qsizetype>(length));
}

QString get_current_time_string(const Clock& clock) {
    return format_local_time(clock, "%H:%M:%S");
}

// Hours keep growing past a day: 90061 gives "25:01:01".
QString seconds_to_time(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    const std::int64_t secs = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

}  // namespace vedrikon
