/*
 * Turns commands for a station into bytes, and what the station sends back into text, IDs and a
 * verdict for the operator. An exchange settles with settle_and_read, writes with send_command and
 * takes its reply with pending_read; classify_reply then judges a time-set reply by the tokens in
 * it. The functions keep no state between calls, and the wait between command and reply is left to
 * the caller. Failures of the link pass through as exceptions, which classify_serial_failure puts
 * into words.
 */
#include "devices/station_protocol.h"

#include "devices/visible_text.h"

namespace vedrikon {
namespace {

// Length of the UTF-8 sequence starting at bytes[i] and its code point, or 0 when the
// bytes there do not form a valid sequence (overlong forms and surrogates included).
int utf8_sequence(const QByteArray& bytes, qsizetype i, char32_t& code_point) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are left out: they could only begin overlong forms. The mask keeps the
        // lead's own bits, to which the loop adds six per following byte: 0xD0 0x9D gives 0x10,
        // then 0x10 * 64 + 0x1D = 0x41D.
        length = 2, minimum = 0x80, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code_point = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid, so reads that may split a character
    // have to be joined before decoding.
    if (i + length > bytes.size()) return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    // Three bytes can spell a value that fits in two: 0xE0 0x9F 0xBF gives 0x7FF, below the 0x800
    // minimum, and is refused. 0xF4 0x90 0x80 0x80 gives 0x110000, past the last code point.
    if (code_point < minimum || code_point > 0x10FFFF) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    return length;
}

bool is_white_space(char32_t c) {
    // Unicode white space plus the ASCII separators 0x1C-0x1F, which text tools trim too.
    return (c >= 0x1C && c <= 0x1F) || QChar::isSpace(c);
}

// What may stand between a token and its number.
enum class Gap { none, white_space };

// The ASCII digits of the first place where `token` is followed (after white space, when
// the gap allows it) by at least one digit and, when given, by `terminator` right after
// them, as the regular expression token\s*([0-9]+)terminator finds it. Written out by hand
// rather than as a QRegularExpression because replies are parsed on worker threads, and
// with mingw's thread-local storage the expression's per-thread JIT stack breaks those
// threads' exit (a crash, or a process that never ends, on Windows).
std::optional<QString> number_after(const QString& reply, const QString& token, Gap gap,
                                    std::optional<QChar> terminator = std::nullopt) {
    // A place where the digits or the terminator are missing does not end the search: in
    // "WRITER_READY:x WRITER_READY:7" the second token gives 7.
    for (qsizetype at = reply.indexOf(token); at >= 0; at = reply.indexOf(token, at + 1)) {
        qsizetype i = at + token.size();
        if (gap == Gap::white_space) {
            // QChar's white space is \s as PCRE reads it with Unicode properties.
            while (i < reply.size() && reply[i].isSpace()) ++i;
        }
        const qsizetype first_digit = i;
        while (i < reply.size() && reply[i] >= u'0' && reply[i] <= u'9') ++i;
        if (i == first_digit) continue;
        // The digits are taken to their end before this test; a shorter run would be followed by a
        // digit, not the terminator. "TIME_SYNC_OK:12" without its closing colon gives nothing,
        // since the number may be cut short.
        if (terminator && (i == reply.size() || reply[i] != *terminator)) continue;
        return reply.mid(first_digit, i - first_digit);
    }
    return std::nullopt;
}

QString strip_leading_zeros(const QString& digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0')) ++first;
    return digits.mid(first);
}

}  // namespace

QString time_set_command_text(int time_seconds, int device_id, std::int64_t unix_time) {
    return QStringLiteral("SET_TIME:%1:%2:%3")
        .arg(time_seconds)
        .arg(device_id)
        .arg(static_cast<qlonglong>(unix_time));
}

QByteArray time_set_command(int time_seconds, int device_id, std::int64_t unix_time) {
    return time_set_command_text(time_seconds, device_id, unix_time).toLatin1() + "\r\n";
}

QString decode_reply(const QByteArray& bytes) {
    std::u32string decoded;
    decoded.reserve(static_cast<size_t>(bytes.size()));
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code_point = 0;
        const int length = utf8_sequence(bytes, i, code_point);
        if (length == 0) {
            ++i;  // an invalid byte is dropped; its stray continuation bytes follow it
            continue;
        }
        decoded.push_back(code_point);
        i += length;
    }
    // Trimmed after decoding, so dropped bytes cannot shield white space: 0xFF 0x20 'O' 'K' 0x0D
    // 0x0A gives "OK".
    size_t begin = 0;
    size_t end = decoded.size();
    while (begin < end && is_white_space(decoded[begin])) ++begin;
    while (end > begin && is_white_space(decoded[end - 1])) --end;
    return QString::fromUcs4(decoded.data() + begin, static_cast<qsizetype>(end - begin));
}

QString preview(const QString& text, int characters) {
    qsizetype units = 0;
    for (int taken = 0; taken < characters && units < text.size(); ++taken) {
        // A surrogate pair counts as one character and is not split; a lone surrogate counts as
        // one too.
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

QString reply_preview(const QString& reply, int characters) {
    return visible_text(preview(reply, characters));
}

PendingRead pending_read(SerialLink& link) {
    PendingRead result;
    if (link.bytes_waiting() <= 0) return result;
    result.had_bytes = true;
    // Asked again: whatever came in since the first question is read as well.
    result.text = decode_reply(link.read(link.bytes_waiting()));
    return result;
}

QByteArray pending_bytes(SerialLink& link) {
    if (link.bytes_waiting() <= 0) return {};
    return link.read(link.bytes_waiting());
}

// The token alone counts, with or without an ID after it. await_banner and classify_reply share
// this test, so both mean the same by a restart.
bool holds_banner(const QString& text) {
    return text.contains(token_writer_ready);
}

QByteArray await_banner(SerialLink& link, Sleeper& sleeper, const Clock& clock, TimePoint deadline,
                        const QString& seen) {
    QByteArray came;
    // What came is decoded afresh as a whole and put after seen, so a banner split between reads
    // ("WRITER_", then "READY:7") is found. The deadline is checked before the sleep, so the wait
    // can run about one poll interval over it. With the banner already in seen, nothing is read.
    while (!holds_banner(seen + decode_reply(came)) && clock.now() < deadline) {
        sleeper.sleep_for(banner_poll_interval);
        came += pending_bytes(link);
    }
    return came;
}

PendingRead settle_and_read(SerialLink& link, Sleeper& sleeper, const ExchangeParameters& row) {
    sleeper.sleep_for(row.first_wait);
    // Drops what came during the first wait; only bytes that arrive after this are returned. For
    // the time_set row those are the bytes of the second 1000 ms.
    link.discard_input();
    sleeper.sleep_for(row.second_wait);
    return pending_read(link);
}

void send_command(SerialLink& link, const QByteArray& command) {
    link.write(command);
    link.flush();
}

std::optional<QString> match_time_sync_ok(const QString& reply) {
    return number_after(reply, token_time_sync_ok, Gap::none, QLatin1Char(':'));
}

std::optional<QString> match_writer_ready(const QString& reply) {
    return number_after(reply, token_writer_ready, Gap::none);
}

std::optional<QString> match_device_id(const QString& reply) {
    return number_after(reply, token_device_id, Gap::white_space);
}

std::optional<int> parse_id(const QString& digits) {
    bool ok = false;
    // Base 10 is fixed, so "010" is 10 and not octal. "2147483648" does not fit an int and gives
    // none, as does an empty string.
    const int value = digits.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

bool same_id(const QString& digits, int device_id) {
    // Compared as text, so a number too long for an int cannot wrap into a match: "0007" names 7,
    // "4294967303" does not. A negative device_id matches nothing.
    return device_id >= 0 && strip_leading_zeros(digits) == QString::number(device_id);
}

ReplyClassification classify_reply(const QString& reply, int device_id, int attempt) {
    ReplyClassification result;
    if (reply.isEmpty()) {
        result.error = QStringLiteral("Няма отговор от устройството (опит %1)").arg(attempt);
        return result;
    }
    // A reply that is not empty starts as a success, even with another device's ID or an unknown
    // text; those only add lines. Just the ready banner takes it back, at the end.
    result.success = true;
    const QString expected = QString::number(device_id);
    // The first token found in this order words the result: TIME_SYNC_OK, then WRITER_READY, then
    // EPOCH=1. A reply holding the first two gets the lines of the first.
    if (reply.contains(token_time_sync_ok)) {
        if (const auto reported = match_time_sync_ok(reply)) {
            result.device_info = QStringLiteral("Device ") + *reported;
            result.lines << (same_id(*reported, device_id)
                                 ? QStringLiteral("   ✅ Device ID съвпада: ") + *reported
                                 : QStringLiteral("   ⚠️ Device ID НЕ съвпада: очаквано %1, "
                                                  "получено %2")
                                       .arg(expected, *reported));
        } else {
            result.device_info = QStringLiteral("Device %1 (потвърдено)").arg(expected);
        }
    } else if (reply.contains(token_writer_ready)) {
        if (const auto reported = match_writer_ready(reply)) {
            result.device_info = QStringLiteral("Device %1 (готов)").arg(*reported);
            result.lines << QStringLiteral("   ℹ️ Устройството е готово, ID: ") + *reported;
            result.lines << (same_id(*reported, device_id)
                                 ? QStringLiteral("   ✅ Устройството има правилното ID")
                                 : QStringLiteral("   ⚠️ Устройството има ID %1, очаквахме "
                                                  "%2")
                                       .arg(*reported, expected));
        } else {
            result.device_info = QStringLiteral("Device %1 (готов)").arg(expected);
        }
    } else if (reply.contains(token_epoch_set)) {
        result.device_info = QStringLiteral("Device ") + expected;
        result.lines << QStringLiteral("   ✅ Устройството е синхронизирано (EPOCH=1)");
    } else {
        // The dots are added whatever the length: "OK" shows as "OK...".
        result.device_info = reply_preview(reply, 50) + QStringLiteral("...");
        result.lines << QStringLiteral(
            "   ℹ️ Получен неочакван отговор, но устройството "
            "отговаря");
    }
    if (holds_banner(reply)) {
        // The lines above stay: they show what came. The outcome is a failure.
        result.station_restarted = true;
        result.success = false;
        // Taken from a fresh object, so that a failure shows the member's default text, also when
        // the header changes it.
        result.device_info = ReplyClassification{}.device_info;
        result.error = restarted_error(attempt);
    }
    return result;
}

QString restarted_error(int attempt) {
    return QStringLiteral("Устройството се рестартира по време на изпращането на времето (опит %1)")
        .arg(attempt);
}

std::optional<QString> line_error_warning(const LineErrors& errors, int baud_rate) {
    if (!errors.any()) return std::nullopt;
    QStringList kinds;
    if (errors.framing) kinds << QStringLiteral("рамка");
    if (errors.parity) kinds << QStringLiteral("четност");
    if (errors.overrun) kinds << QStringLiteral("препълване");
    return QStringLiteral(
               "   ⚠️ Грешки по линията (%1): проверете дали скоростта %2 бода е същата като "
               "на устройството")
        .arg(kinds.join(QStringLiteral(", ")), QString::number(baud_rate));
}

QString classify_serial_failure(const SerialError& error, const QString& com_port, int attempt) {
    const QString attempt_text = QString::number(attempt);
    switch (error.kind()) {
        case SerialErrorKind::busy_or_denied:
            return QStringLiteral("Порт %1 е зает/няма достъп (опит %2)")
                .arg(com_port, attempt_text);
        case SerialErrorKind::missing:
            return QStringLiteral("Порт %1 не може да се отвори (опит %2)")
                .arg(com_port, attempt_text);
        case SerialErrorKind::timed_out:
            return QStringLiteral("Таймаут при свързване с %1 (опит %2)")
                .arg(com_port, attempt_text);
        case SerialErrorKind::other:
            break;
    }
    // Both values go into one arg call, which fills the markers in a single pass: a "%2" inside
    // the message stays as it is, where chained calls would replace it.
    return QStringLiteral("Serial грешка: %1 (опит %2)").arg(error.message(), attempt_text);
}

QString classify_other_failure(const QString& message, int attempt) {
    return QStringLiteral("Грешка: %1 (опит %2)").arg(message, QString::number(attempt));
}

}  // namespace vedrikon
