// A station's reply, any bytes: decoded, matched, classified and shown as the exchanges
// do. The hand-written matchers must agree with the regular expressions they stand for.
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

#include "devices/station_protocol.h"
#include "devices/visible_text.h"

namespace {

using vedrikon::decode_reply;

std::optional<QString> by_expression(const QRegularExpression& expression, const QString& reply) {
    const QRegularExpressionMatch match = expression.match(reply);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

void check(bool holds) {
    if (!holds) std::abort();
}

// No character of the shown text may start a line or act in a terminal.
void check_visible(const QString& shown) {
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        check(!(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vedrikon;
    // The white space and digits the matchers take: QChar's white space (the ASCII
    // separators, NEL, no-break space and the Unicode separators), ASCII digits. What is
    // compared is the scanning: first match, the terminator, the gap.
    static const QRegularExpression time_sync(QStringLiteral("TIME_SYNC_OK:([0-9]+):"));
    static const QRegularExpression writer_ready(QStringLiteral("WRITER_READY:([0-9]+)"));
    static const QRegularExpression device_id(
        QStringLiteral("Device ID:[\\t\\n\\v\\f\\r \\x{85}\\x{A0}\\p{Zs}\\p{Zl}\\p{Zp}]*([0-9]+)"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString reply = decode_reply(bytes);
    check(reply.isValidUtf16());

    check(match_time_sync_ok(reply) == by_expression(time_sync, reply));
    check(match_writer_ready(reply) == by_expression(writer_ready, reply));
    check(match_device_id(reply) == by_expression(device_id, reply));
    if (const auto digits = match_device_id(reply)) {
        if (const auto id = parse_id(*digits)) check(same_id(*digits, *id));
    }

    const int device_id_sent = size > 0 ? data[0] % 16 : 13;
    const ReplyClassification classified = classify_reply(reply, device_id_sent, 1);
    // A ready banner anywhere means the station restarted while the command was on its
    // way: never a confirmation. Any other non-empty reply is one.
    const bool restarted = reply.contains(token_writer_ready);
    check(classified.station_restarted == restarted);
    check(classified.success == (!reply.isEmpty() && !restarted));
    for (const QString& line : classified.lines) check_visible(line);
    check_visible(classified.device_info);

    for (const int characters : {50, 100}) {
        const QString shown = reply_preview(reply, characters);
        check_visible(shown);
        check(preview(reply, characters).size() <= 2 * characters);
    }
    check_visible(visible_text(QString::fromUtf8(bytes)));
    return 0;
}
