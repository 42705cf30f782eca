/*
 * Turns received bytes into replies. receive() gathers bytes in line_ across calls; at each LF the
 * finished line goes through answer(), which runs the command, and then present(), which applies
 * the fault to the outgoing text. The fault acts after the command has run, so a silent station
 * still sets its clock. The clock kept by a time-set command feeds the later status replies.
 */
#include "sim/station_firmware.h"

#include <QList>
#include <cmath>
#include <cstdio>

namespace vedrikon::sim {

namespace {

// The firmware's command buffer; a longer line without LF is dropped.
constexpr qsizetype max_line = 128;

QByteArray number(std::int64_t value) {
    return QByteArray::number(static_cast<qlonglong>(value));
}

QByteArray hh_mm_ss(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return QByteArray(text);
}

std::optional<std::int64_t> parse_integer(const QByteArray& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // toLongLong itself accepts a leading plus sign and surrounding spaces; the command format
    // here does not.
    if (!ok || text.isEmpty() || text.startsWith('+') || text.contains(' ')) return std::nullopt;
    return value;
}

}  // namespace

// The seed depends on the configured ID alone, so a garbage station sends the same noise for the
// same commands in every run.
StationFirmware::StationFirmware(const StationConfig& config)
    : config_(config), noise_state_(0x9E3779B9u ^ static_cast<std::uint32_t>(config.id)) {}

QByteArray StationFirmware::banner() {
    if (config_.fault == FaultMode::banner_only) {
        return "WRITER_READY:" + number(config_.firmware_id()) + "\r\n";
    }
    return present("WRITER_READY:" + number(config_.firmware_id()));
}

QByteArray StationFirmware::receive(const QByteArray& bytes, TimePoint now) {
    QByteArray replies;
    for (const char byte : bytes) {
        if (byte != '\n') {
            if (line_.size() < max_line) line_.append(byte);
            continue;
        }
        QByteArray command = line_;
        line_.clear();
        // One CR at most is removed; a line of just CR LF becomes empty and gets no reply.
        if (command.endsWith('\r')) command.chop(1);
        if (command.isEmpty()) continue;
        replies += present(answer(command, now));
    }
    return replies;
}

QByteArray StationFirmware::answer(const QByteArray& command, TimePoint now) {
    const QByteArray id = number(config_.firmware_id());
    if (command == "GET_ID") return "Device ID: " + id;
    if (command == "GET_STATUS") {
        return "STATUS:OK ID:" + id + " TIME:" + clock_text(now) + " EPOCH=" + (clock_ ? "1" : "0");
    }
    if (command.startsWith("SET_TIME:")) return set_time(command, now);
    return "ERROR:UNKNOWN_COMMAND";
}

QByteArray StationFirmware::set_time(const QByteArray& command, TimePoint now) {
    const QList<QByteArray> fields = command.split(':');
    if (fields.size() != 4) return "ERROR:BAD_COMMAND";
    const auto seconds = parse_integer(fields[1]);
    const auto device_id = parse_integer(fields[2]);
    const auto unix_time = parse_integer(fields[3]);
    // Every check comes before clock_ is touched, so a refused command keeps the old clock. 86399
    // is the last second accepted, shown as 23:59:59.
    if (!seconds || !device_id || !unix_time || *seconds < 0 || *seconds >= 24 * 3600) {
        return "ERROR:BAD_COMMAND";
    }
    if (*device_id != config_.firmware_id()) {
        return "ERROR:ID_MISMATCH:" + number(config_.firmware_id());
    }
    // SET_TIME:3661:1:1700000000 sent to station 1 is answered TIME_SYNC_OK:1:01:01:01.
    clock_ = StationClock{static_cast<int>(*seconds), *unix_time, now};
    return "TIME_SYNC_OK:" + number(config_.firmware_id()) + ":" +
           hh_mm_ss(static_cast<int>(*seconds));
}

QByteArray StationFirmware::clock_text(TimePoint now) const {
    if (!clock_) return "--:--:--";
    return hh_mm_ss(static_cast<int>(std::floor(clock_->seconds_of_day_at(now))));
}

QByteArray StationFirmware::present(const QByteArray& message) {
    switch (config_.fault) {
        case FaultMode::silent:
        case FaultMode::busy:
            return {};
        case FaultMode::garbage:
            // Noise runs 8 bytes longer than the real message and carries no line ending: noise()
            // cannot produce CR or LF.
            return noise(static_cast<int>(message.size()) + 8);
        case FaultMode::banner_only:
            return "WRITER_READY:" + number(config_.firmware_id()) + "\r\n";
        default:
            return message + "\r\n";
    }
}

// Line noise as a wrong baud rate or a loose wire produces it: printable bytes mixed with
// bytes that are never valid UTF-8 (0xFE, 0xFF), stray continuation bytes and lead bytes
// cut short.
QByteArray StationFirmware::noise(int length) {
    static constexpr unsigned char invalid[] = {0xFF, 0xFE, 0xC3, 0x80, 0xE2, 0x82, 0xBF, 0xF0};
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i) {
        noise_state_ = noise_state_ * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        const std::uint32_t r = noise_state_ >> 24;
        if (r % 3 == 0) {
            bytes.append(static_cast<char>(invalid[r % sizeof invalid]));
        } else {
            // The remainder is 0 to 0x5D, giving 0x21 to 0x7E: r = 100 leaves 6, so the byte is
            // 0x27.
            bytes.append(static_cast<char>(0x21 + r % 0x5E));
        }
    }
    return bytes;
}

}  // namespace vedrikon::sim
