/*
 * Pins down the wire protocol spoken with a station: the exact bytes of the commands, the limits
 * and waits of each exchange, and how raw reply bytes become the lines the operator reads. A reply
 * is decoded to trimmed text, searched for its tokens, and then classified against the expected ID
 * and the attempt number; a serial error is classified by its kind instead. Nearly all the tests
 * pass literals to plain functions and compare the results, so they share no state and need no
 * order. Only the pending-read test opens a port, a scripted one whose call log shows which calls
 * were made.
 */
#include "devices/station_protocol.h"

#include <gtest/gtest.h>

#include "support/qstring_printer.h"
#include "support/scripted_serial.h"

namespace vedrikon {
namespace {

using testing::ScriptedSerial;

// Line ends are part of the contract and differ by command: SET_TIME and GET_STATUS end in CR LF,
// GET_ID in LF alone. The numbers go out as plain decimals, without grouping or padding, and a
// negative third value keeps its minus sign.
TEST(StationProtocol, CommandBytes) {
    EXPECT_EQ(time_set_command(45296, 13, 14'000'000),
              QByteArray("SET_TIME:45296:13:14000000\r\n"));
    EXPECT_EQ(time_set_command(0, 1, -3600), QByteArray("SET_TIME:0:1:-3600\r\n"));
    // The text form carries the same fields but no line end, so it cannot stand in for the bytes
    // that are sent.
    EXPECT_EQ(time_set_command_text(7, 15, 0), QStringLiteral("SET_TIME:7:15:0"));
    EXPECT_EQ(get_id_command, QByteArray("GET_ID\n"));
    EXPECT_EQ(get_status_command, QByteArray("GET_STATUS\r\n"));
}

TEST(StationProtocol, ExchangeTable) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        const ExchangeParameters& row;
        int baud;  // with 115200 configured
        int read_ms;
        int write_ms;  // -1: no limit
        int first_ms, second_ms, reply_ms, first_preview, second_preview;
    };
    const Row rows[] = {
        {"probe", exchange::availability_probe, 9600, 1000, -1, 0, 0, 0, 0, 0},
        {"diagnostics", exchange::diagnostics_open_test, 115200, 2000, -1, 0, 0, 0, 0, 0},
        {"identification", exchange::identification, 115200, 3000, 5000, 2000, 2000, 1000, 100, 50},
        {"time set", exchange::time_set, 115200, 5000, 5000, 1000, 1000, 3000, 100, 100},
        {"status test", exchange::status_test, 115200, 3000, 3000, 1000, 1000, 1000, 50, 50},
    };
    for (const Row& r : rows) {
        // The probe ignores the configured speed: 115200 goes in and 9600 comes out. The other
        // four exchanges pass the configured speed through.
        const SerialSettings settings = r.row.settings(115200);
        EXPECT_EQ(settings.baud_rate, r.baud) << r.name;
        EXPECT_EQ(settings.read_timeout, milliseconds(r.read_ms)) << r.name;
        // An absent write limit is mapped to -1 so that it fits the integer column. The probe and
        // the diagnostics test have none, which differs from a limit of 0.
        EXPECT_EQ(settings.write_timeout ? settings.write_timeout->count() : -1, r.write_ms)
            << r.name;
        EXPECT_EQ(r.row.first_wait, milliseconds(r.first_ms)) << r.name;
        EXPECT_EQ(r.row.second_wait, milliseconds(r.second_ms)) << r.name;
        EXPECT_EQ(r.row.reply_wait, milliseconds(r.reply_ms)) << r.name;
        EXPECT_EQ(r.row.first_preview, r.first_preview) << r.name;
        EXPECT_EQ(r.row.second_preview, r.second_preview) << r.name;
    }
}

TEST(StationProtocol, DecodingDropsInvalidSequencesAndTrims) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // written in one piece, \x82 and A would be read as the single escape \x82A. Bad bytes are
    // dropped without a replacement character, and the valid text around them survives, so FF 4F
    // 4B FE gives OK.
    const Case cases[] = {
        {"", ""},
        {" \r\n\t ", ""},
        {"\xff\xfe\xc3", ""},                                // invalid bytes only
        {"\r\nTIME_SYNC_OK:13:5\r\n", "TIME_SYNC_OK:13:5"},  // line ends trimmed
        {"\xffOK\xfe", "OK"},
        {"\xe2\x82"
         "A",
         "A"},  // truncated sequence
        {"\xc0\xaf"
         "x",
         "x"},  // overlong form
        {"\xed\xa0\x80"
         "y",
         "y"},  // encoded surrogate
        {"\xd0\x9f\xd0\xb8\xd0\xbd", QStringLiteral("Пин")},
        {"\xf0\x9f\x98\x80", QStringLiteral("😀")},
        {"a\xc2\xa0", "a"},  // no-break space is white space
    };
    // The bytes are shown in hex because many of them are not printable. The temporary behind
    // data() lives until the end of the full statement, long enough for the message.
    for (const Case& c : cases) EXPECT_EQ(decode_reply(c.bytes), c.text) << c.bytes.toHex().data();
}

TEST(StationProtocol, PreviewCountsCharactersNotUnits) {
    // Each emoji takes two UTF-16 units, so the input is 6 units long. A cut after 2 units would
    // leave one emoji; counting characters keeps two, which are 4 units.
    EXPECT_EQ(preview(QStringLiteral("😀😀😀"), 2), QStringLiteral("😀😀"));
    EXPECT_EQ(preview(QStringLiteral("абв"), 100), QStringLiteral("абв"));
    EXPECT_EQ(preview(QString(), 50), QString());
}

TEST(StationProtocol, PatternsTakeTheFirstMatch) {
    EXPECT_EQ(match_time_sync_ok("x TIME_SYNC_OK:7:1 TIME_SYNC_OK:8:"), QStringLiteral("7"));
    // The closing colon is required here: without it the digits might be the start of a longer
    // number. WRITER_READY below asks for no terminator and stops at the first character that is
    // not a digit.
    EXPECT_EQ(match_time_sync_ok("TIME_SYNC_OK:7"), std::nullopt);
    EXPECT_EQ(match_writer_ready("WRITER_READY:12abc"), QStringLiteral("12"));
    // White space before the number is accepted after "Device ID:" only, not after WRITER_READY.
    EXPECT_EQ(match_writer_ready("WRITER_READY: 12"), std::nullopt);
    EXPECT_EQ(match_device_id("Device ID:13"), QStringLiteral("13"));
    EXPECT_EQ(match_device_id("Device ID: \t 4"), QStringLiteral("4"));
    EXPECT_EQ(match_device_id("device id: 4"), std::nullopt);  // case-sensitive
    EXPECT_EQ(match_device_id("Device ID: none"), std::nullopt);
    // A token without its number is passed over for a later one.
    EXPECT_EQ(match_time_sync_ok("TIME_SYNC_OK:7 TIME_SYNC_OK:x TIME_SYNC_OK:9:"),
              QStringLiteral("9"));
    // The first token is followed by a letter, so the search goes on inside the text already
    // looked at and finds the second token with its 5.
    EXPECT_EQ(match_writer_ready("WRITER_READY:WRITER_READY:5"), QStringLiteral("5"));
    EXPECT_EQ(match_device_id("Device ID:\nDevice ID: 6"), QStringLiteral("6"));
    // White space is Unicode's (next line included); digits are ASCII only.
    EXPECT_EQ(match_device_id(QStringLiteral(u"Device ID:\u00A0\u2003\u2028\u0085 8")),
              QStringLiteral("8"));
    EXPECT_EQ(match_device_id(QStringLiteral(u"Device ID: \u0663")), std::nullopt);
    EXPECT_EQ(match_time_sync_ok(QStringLiteral(u"TIME_SYNC_OK:\uFF17:")), std::nullopt);
    EXPECT_EQ(parse_id("007"), 7);
    // Twenty nines exceed even an unsigned 64-bit integer, so the result is empty rather than a
    // wrapped or clamped number. An ID that cannot be parsed then equals no expected ID.
    EXPECT_EQ(parse_id("99999999999999999999"), std::nullopt);
    // IDs are compared as decimal numbers, not as text: 013 equals 13, and the leading zero does
    // not make it octal.
    EXPECT_TRUE(same_id("013", 13));
    EXPECT_FALSE(same_id("99999999999999999999", 13));
    EXPECT_FALSE(same_id("1", -1));
}

// The order of the checks matters. An empty reply fails first, then a ready banner anywhere
// overrides a confirmation, and only then do the confirmation, EPOCH= and unrecognised text count
// as success. A confirmation from another ID still succeeds: with 13 expected and 7 received,
// device_info is "Device 7" and only the lines carry the warning. A confirmation without a
// complete ID falls back to the expected one.
TEST(StationProtocol, ReplyClassificationTable) {
    struct Case {
        QString reply;
        bool success;
        QString device_info;
        QString error;
        QStringList lines;
    };
    // Exactly the length at which an unexpected reply is cut: with "tail" appended, 50 characters
    // and "..." remain. The dots are added to short replies too, so OK becomes "OK...".
    const QString fifty(50, QLatin1Char('x'));
    // The attempt number in this text must match the 2 passed to classify_reply below.
    const QString restarted =
        QStringLiteral("Устройството се рестартира по време на изпращането на времето (опит 2)");
    const Case cases[] = {
        {"", false, "Неизвестно", "Няма отговор от устройството (опит 2)", {}},
        {"TIME_SYNC_OK:13:45000", true, "Device 13", "", {"   ✅ Device ID съвпада: 13"}},
        {"TIME_SYNC_OK:013:", true, "Device 013", "", {"   ✅ Device ID съвпада: 013"}},
        {"TIME_SYNC_OK:7:1",
         true,
         "Device 7",
         "",
         {"   ⚠️ Device ID НЕ съвпада: очаквано 13, получено 7"}},
        {"TIME_SYNC_OK:99999999999999999999:",
         true,
         "Device 99999999999999999999",
         "",
         {"   ⚠️ Device ID НЕ съвпада: очаквано 13, получено "
          "99999999999999999999"}},
        {"TIME_SYNC_OK:13", true, "Device 13 (потвърдено)", "", {}},
        {"TIME_SYNC_OK:", true, "Device 13 (потвърдено)", "", {}},
        // A ready banner in the reply: the station restarted while the command was on its
        // way, and whatever else came the command is not confirmed. The lines still show
        // what came.
        {"WRITER_READY:13\nTIME_SYNC_OK:5:",
         false,
         "Неизвестно",
         restarted,
         {"   ⚠️ Device ID НЕ съвпада: очаквано 13, получено 5"}},
        {"WRITER_READY:13\r\nTIME_SYNC_OK:13:10:20:30",
         false,
         "Неизвестно",
         restarted,
         {"   ✅ Device ID съвпада: 13"}},
        {"TIME_SYNC_OK:13:10:20:30\r\nWRITER_READY:13",
         false,
         "Неизвестно",
         restarted,
         {"   ✅ Device ID съвпада: 13"}},
        {"WRITER_READY:13",
         false,
         "Неизвестно",
         restarted,
         {"   ℹ️ Устройството е готово, ID: 13", "   ✅ Устройството има правилното ID"}},
        {"WRITER_READY:13\r\nERROR:UNKNOWN_COMMAND",
         false,
         "Неизвестно",
         restarted,
         {"   ℹ️ Устройството е готово, ID: 13", "   ✅ Устройството има правилното ID"}},
        {"WRITER_READY:4",
         false,
         "Неизвестно",
         restarted,
         {"   ℹ️ Устройството е готово, ID: 4", "   ⚠️ Устройството има ID 4, очаквахме 13"}},
        {"WRITER_READY:", false, "Неизвестно", restarted, {}},
        {"ERROR:UNKNOWN_COMMAND",
         true,
         "ERROR:UNKNOWN_COMMAND...",
         "",
         {"   ℹ️ Получен неочакван отговор, но устройството "
          "отговаря"}},
        {"EPOCH=1", true, "Device 13", "", {"   ✅ Устройството е синхронизирано (EPOCH=1)"}},
        {"OK",
         true,
         "OK...",
         "",
         {"   ℹ️ Получен неочакван отговор, но устройството "
          "отговаря"}},
        {"time_sync_ok:13:",
         true,
         "time_sync_ok:13:...",
         "",
         {"   ℹ️ Получен неочакван отговор, но устройството "
          "отговаря"}},
        {fifty + "tail",
         true,
         fifty + "...",
         "",
         {"   ℹ️ Получен неочакван отговор, но устройството "
          "отговаря"}},
    };
    for (const Case& c : cases) {
        // 13 is the expected station ID and 2 the attempt, which appears in the error texts only.
        const ReplyClassification got = classify_reply(c.reply, 13, 2);
        EXPECT_EQ(got.success, c.success) << c.reply.toStdString();
        EXPECT_EQ(got.device_info, c.device_info) << c.reply.toStdString();
        EXPECT_EQ(got.error, c.error) << c.reply.toStdString();
        EXPECT_EQ(got.lines, c.lines) << c.reply.toStdString();
        // The flag has no column of its own: it must be set in exactly those cases whose expected
        // error is the restart text, so a plain empty reply must leave it false.
        EXPECT_EQ(got.station_restarted, c.error == restarted) << c.reply.toStdString();
    }
}

TEST(StationProtocol, FailureClassificationTable) {
    using enum SerialErrorKind;
    struct Case {
        SerialErrorKind kind;
        QString message;
        QString error;
    };
    // The kind decides; the message shows only where no kind says more.
    const Case cases[] = {
        {busy_or_denied, "could not open port COM3: Access is denied. (PermissionError)",
         "Порт COM3 е зает/няма достъп (опит 2)"},
        {busy_or_denied, "", "Порт COM3 е зает/няма достъп (опит 2)"},
        {missing, "could not open port COM3: No such file or directory (DeviceNotFoundError)",
         "Порт COM3 не може да се отвори (опит 2)"},
        {missing, "Permission denied (PermissionError)", "Порт COM3 не може да се отвори (опит 2)"},
        {timed_out, "Write timeout (TimeoutError)", "Таймаут при свързване с COM3 (опит 2)"},
        {other, "could not open port COM3: Access is denied (PermissionError)",
         "Serial грешка: could not open port COM3: Access is denied (PermissionError) (опит 2)"},
        // a station that hung up mid-exchange: Qt reports a stale system text
        {other, "No such file or directory (ReadError)",
         "Serial грешка: No such file or directory (ReadError) (опит 2)"},
        {other, "operation TIMEOUT", "Serial грешка: operation TIMEOUT (опит 2)"},
        {other, "%1 %2 odd", "Serial грешка: %1 %2 odd (опит 2)"},
    };
    // Several messages name another cause than their kind, such as "Permission denied" under
    // missing, and must not sway the result. The message with %1 and %2 must come through
    // untouched: if the text were filled in by chained arg() calls, the attempt number could land
    // in the message's own placeholders.
    for (const Case& c : cases) {
        EXPECT_EQ(classify_serial_failure(SerialError(c.kind, c.message), "COM3", 2), c.error)
            << c.message.toStdString();
    }
    EXPECT_EQ(classify_other_failure("Not a valid baudrate: 0", 3),
              "Грешка: Not a valid baudrate: 0 (опит 3)");
}

// Besides the text, the call log is checked, because a read that asked for more bytes than are
// waiting could block until the read limit.
TEST(StationProtocol, PendingReadAsksTwiceAndReadsExactly) {
    ScriptedSerial serial;
    ScriptedSerial::Station station;
    // These are 19 bytes: two spaces, one invalid byte, 14 characters of banner and CR LF. The log
    // below must show that same count, taken before decoding and trimming shorten the text.
    station.on_open = "  \xffWRITER_READY:3\r\n";
    serial.add_port(testing::port_info("COM3"), station);
    auto link = serial.open("COM3", {});
    const PendingRead first = pending_read(*link);
    // The flag is separate from the text because bytes that are all invalid or blank also decode
    // to an empty string, which would look like silence.
    EXPECT_TRUE(first.had_bytes);
    EXPECT_EQ(first.text, "WRITER_READY:3");
    const PendingRead second = pending_read(*link);
    EXPECT_FALSE(second.had_bytes);
    EXPECT_EQ(second.text, "");
    // The first call asks for the count twice and then reads exactly 19 bytes; the second sees 0
    // and returns without a read. The open entry shows what empty settings stand for: 9600 baud, a
    // read limit of 1000 ms and no write limit.
    EXPECT_EQ(serial.calls(), (QStringList{"open COM3 baud=9600 read=1000 write=none", "waiting 19",
                                           "waiting 19", "read 19", "waiting 0"}));
}

}  // namespace
}  // namespace vedrikon
