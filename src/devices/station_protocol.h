#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>

#include "seams/clock.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// ---- Commands ------------------------------------------------------------------------------

// "SET_TIME:{time_seconds}:{device_id}:{unix_time}" without its line end.
QString time_set_command_text(int time_seconds, int device_id, std::int64_t unix_time);
// The time-set command as written: the text above followed by CR LF.
QByteArray time_set_command(int time_seconds, int device_id, std::int64_t unix_time);
// The identification request: LF only, the stations' firmware reads it that way.
inline const QByteArray get_id_command = QByteArrayLiteral("GET_ID\n");
inline const QByteArray get_status_command = QByteArrayLiteral("GET_STATUS\r\n");

// ---- Exchanges -----------------------------------------------------------------------------

// The parameters and fixed waits of one kind of exchange. Every exchange the program
// makes follows one of the rows below, so the waits live in exactly one place.
struct ExchangeParameters {
    std::optional<int> fixed_baud_rate{};  // none: the configured baud_rate
    std::chrono::milliseconds read_timeout{0};
    // None for the exchanges that never write; the links still bound every call.
    std::optional<std::chrono::milliseconds> write_timeout{};
    // Steps between open and close. An exchange without settle waits closes at once.
    std::chrono::milliseconds first_wait{0};   // then discard
    std::chrono::milliseconds second_wait{0};  // then the first pending read
    std::chrono::milliseconds reply_wait{0};   // after writing the command, before reading
    int first_preview = 0;                     // characters of the first read shown in the log
    int second_preview = 0;                    // characters of the second read shown in the log

    SerialSettings settings(int configured_baud_rate) const {
        return SerialSettings{fixed_baud_rate.value_or(configured_baud_rate), read_timeout,
                              write_timeout};
    }
};

namespace exchange {
using namespace std::chrono_literals;
inline const ExchangeParameters availability_probe{.fixed_baud_rate = 9600, .read_timeout = 1000ms};
inline const ExchangeParameters diagnostics_open_test{.read_timeout = 2000ms};
// Identification's request is bounded by the time-set's write time-out: a station that
// never takes bytes must not hold the window (and the ports after it) for ever.
inline const ExchangeParameters identification{.read_timeout = 3000ms,
                                               .write_timeout = 5000ms,
                                               .first_wait = 2000ms,
                                               .second_wait = 2000ms,
                                               .reply_wait = 1000ms,
                                               .first_preview = 100,
                                               .second_preview = 50};
inline const ExchangeParameters time_set{.read_timeout = 5000ms,
                                         .write_timeout = 5000ms,
                                         .first_wait = 1000ms,
                                         .second_wait = 1000ms,
                                         .reply_wait = 3000ms,
                                         .first_preview = 100,
                                         .second_preview = 100};
inline const ExchangeParameters status_test{.read_timeout = 3000ms,
                                            .write_timeout = 3000ms,
                                            .first_wait = 1000ms,
                                            .second_wait = 1000ms,
                                            .reply_wait = 1000ms,
                                            .first_preview = 50,
                                            .second_preview = 50};
}  // namespace exchange

// A station that starts slowly (a long bootloader, a long set-up before it listens) is
// waited for until this long after the opening of its port, its ready banner looked for
// every poll interval meanwhile.
inline constexpr std::chrono::seconds banner_wait_limit{8};
inline constexpr std::chrono::milliseconds banner_poll_interval{50};

// ---- Replies -------------------------------------------------------------------------------

// UTF-8 with every invalid byte sequence dropped, then trimmed of white space at both ends.
QString decode_reply(const QByteArray& bytes);
// The first `characters` characters (code points, not UTF-16 units) of text.
QString preview(const QString& text, int characters);
// What a log line shows of a reply: its first `characters` characters, then made visible
// (visible_text), so that a break or control character in it can neither start a line of
// its own nor act in a terminal; the count is of the reply's characters, as received.
QString reply_preview(const QString& reply, int characters);

// What one pending read took: `had_bytes` tells "nothing was waiting" apart from "bytes
// came but decoded to nothing".
struct PendingRead {
    bool had_bytes = false;
    QString text;
};

// The one way every exchange reads: the bytes waiting at this moment, exactly, never
// waiting for more. Facility failures propagate as SerialError.
PendingRead pending_read(SerialLink& link);
// The raw bytes waiting at this moment, exactly (none: empty), for a caller that gathers
// several reads before decoding them.
QByteArray pending_bytes(SerialLink& link);
// A station that restarted is waited for: reads what it sends, banner_poll_interval apart,
// until its ready banner is in `seen` and what came, or until `deadline`. Returns what came.
QByteArray await_banner(SerialLink& link, Sleeper& sleeper, const Clock& clock, TimePoint deadline,
                        const QString& seen);
bool holds_banner(const QString& text);
// The waits after opening: first wait, discard, second wait, pending read.
PendingRead settle_and_read(SerialLink& link, Sleeper& sleeper, const ExchangeParameters& row);
// Write a command and wait until it is transmitted.
void send_command(SerialLink& link, const QByteArray& command);

inline const QString token_time_sync_ok = QStringLiteral("TIME_SYNC_OK:");
inline const QString token_writer_ready = QStringLiteral("WRITER_READY:");
inline const QString token_device_id = QStringLiteral("Device ID:");
inline const QString token_epoch_set = QStringLiteral("EPOCH=1");

// The digit string each pattern captures, when the reply holds its token and the pattern
// matches (first match anywhere).
std::optional<QString> match_time_sync_ok(const QString& reply);  // TIME_SYNC_OK:(\d+):
std::optional<QString> match_writer_ready(const QString& reply);  // WRITER_READY:(\d+)
std::optional<QString> match_device_id(const QString& reply);     // Device ID:\s*(\d+)

// A captured digit string as an ID; none when it does not fit a whole number of ours.
std::optional<int> parse_id(const QString& digits);
// Whether a captured digit string names `device_id` (any length, leading zeros allowed).
bool same_id(const QString& digits, int device_id);

// The operator's warning when the driver reported line errors on what was read (framing,
// parity, overrun: most often a baud rate that is not the station's); none without errors.
// Only said beside the reply: the reply is classified as it reads all the same.
std::optional<QString> line_error_warning(const LineErrors& errors, int baud_rate);

// ---- Classification ------------------------------------------------------------------------

// What a time-set reply means: the fields of the sync result and the lines to log.
struct ReplyClassification {
    bool success = false;
    QString device_info = QStringLiteral("Неизвестно");
    QString error;
    QStringList lines;
    // The reply holds the station's ready banner: it started while the command was on its
    // way, so the command was lost in its bootloader or set-up, or taken late. Whatever
    // else the reply holds, the clock is not known to be set by that command.
    bool station_restarted = false;
};
ReplyClassification classify_reply(const QString& reply, int device_id, int attempt);
// The error of an attempt whose reply held the ready banner.
QString restarted_error(int attempt);

// The error text of a failure the serial facility reported, chosen by its kind.
QString classify_serial_failure(const SerialError& error, const QString& com_port, int attempt);
// The error text of any other failure (a refused baud rate, for example).
QString classify_other_failure(const QString& message, int attempt);

}  // namespace vedrikon
