// Station replies are untrusted bytes: thousands of generated replies, from a fixed seed,
// go through decoding, the reply patterns, ID parsing and classification. Each result is
// checked against a property that holds for every input, not against a copy of the code.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <array>
#include <random>

#include "devices/station_protocol.h"

namespace vedrikon {
namespace {

constexpr unsigned seed = 20250301;
constexpr int inputs = 20'000;

// Replies built from the pieces real and broken stations send: the tokens, digit runs of
// any length (leading zeros, more digits than any integer holds), separators, line ends,
// Cyrillic, emoji, NUL and byte sequences that are not UTF-8.
class ReplyGenerator {
  public:
    explicit ReplyGenerator(unsigned s) : random_(s) {}

    QByteArray next() {
        static const std::array<QByteArray, 19> pieces = {
            "TIME_SYNC_OK:",
            "WRITER_READY:",
            "Device ID:",
            "Device ID: ",
            "EPOCH=1",
            ":",
            " ",
            "\r\n",
            "\n",
            "\t",
            "SET_TIME:",
            "ГОТОВ ",
            "✅",
            "\x00",
            "\xff\xfe",
            "\xc3",
            "\xe2\x82",
            "ID",
            "=",
        };
        QByteArray reply;
        const int count = pick(0, 8);
        for (int i = 0; i < count; ++i) {
            if (pick(0, 2) == 0) {
                reply += digits();
            } else {
                reply += pieces[static_cast<size_t>(pick(0, pieces.size() - 1))];
            }
        }
        return reply;
    }

    QByteArray digits() {
        QByteArray run;
        const int length = pick(0, 4) == 0 ? pick(10, 40) : pick(1, 4);
        for (int i = 0; i < length; ++i) run += static_cast<char>('0' + pick(0, 9));
        return run;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  private:
    std::mt19937 random_;
};

bool all_digits(const QString& text) {
    static const QRegularExpression digit_run(QStringLiteral("^[0-9]+$"));
    return digit_run.match(text).hasMatch();
}

// The numeric value of a digit run compared by text: no integer type involved.
QString without_leading_zeros(const QString& digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0')) ++first;
    return digits.mid(first);
}

TEST(RandomisedInput, DecodedRepliesAreValidTrimmedAndStable) {
    ReplyGenerator generate(seed);
    for (int i = 0; i < inputs; ++i) {
        const QByteArray bytes = generate.next();
        const QString text = decode_reply(bytes);
        ASSERT_EQ(text, text.trimmed()) << bytes.toHex().toStdString();
        // What decoding keeps is valid UTF-8: decoding it again changes nothing.
        ASSERT_EQ(decode_reply(text.toUtf8()), text) << bytes.toHex().toStdString();
        ASSERT_FALSE(text.contains(QChar::ReplacementCharacter)) << bytes.toHex().toStdString();

        const int limit = generate.pick(0, 120);
        const QString shown = preview(text, limit);
        ASSERT_TRUE(text.startsWith(shown));
        ASSERT_LE(shown.toUcs4().size(), limit);
        if (text.toUcs4().size() <= limit) {
            ASSERT_EQ(shown, text);
        }
    }
}

TEST(RandomisedInput, PatternsCaptureOnlyDigitRunsBehindTheirToken) {
    ReplyGenerator generate(seed + 1);
    for (int i = 0; i < inputs; ++i) {
        const QString reply = decode_reply(generate.next());
        const std::optional<QString> sync = match_time_sync_ok(reply);
        const std::optional<QString> ready = match_writer_ready(reply);
        const std::optional<QString> id = match_device_id(reply);
        if (sync) {
            ASSERT_TRUE(all_digits(*sync)) << reply.toStdString();
            ASSERT_TRUE(reply.contains(token_time_sync_ok + *sync + QLatin1Char(':')));
        }
        if (ready) {
            ASSERT_TRUE(all_digits(*ready)) << reply.toStdString();
            ASSERT_TRUE(reply.contains(token_writer_ready + *ready));
        }
        if (id) {
            ASSERT_TRUE(all_digits(*id)) << reply.toStdString();
            ASSERT_TRUE(reply.contains(token_device_id));
        }
        if (!reply.contains(token_device_id)) {
            ASSERT_FALSE(id);
        }
        if (!reply.contains(token_writer_ready)) {
            ASSERT_FALSE(ready);
        }
        if (!reply.contains(token_time_sync_ok)) {
            ASSERT_FALSE(sync);
        }
    }
}

TEST(RandomisedInput, IdDigitsParseToTheirValueOrToNothing) {
    ReplyGenerator generate(seed + 2);
    for (int i = 0; i < inputs; ++i) {
        const QString digits = QString::fromLatin1(generate.digits());
        const QString value = without_leading_zeros(digits);
        const std::optional<int> parsed = parse_id(digits);
        if (parsed) {
            ASSERT_EQ(QString::number(*parsed), value) << digits.toStdString();
        }
        if (value.size() <= 4) {
            ASSERT_TRUE(parsed) << digits.toStdString();
        }
        const int device_id = generate.pick(0, 20);
        ASSERT_EQ(same_id(digits, device_id), value == QString::number(device_id))
            << digits.toStdString() << " vs " << device_id;
    }
}

TEST(RandomisedInput, ClassificationIsAnOutcomeForEveryReply) {
    ReplyGenerator generate(seed + 3);
    for (int i = 0; i < inputs; ++i) {
        const QString reply = decode_reply(generate.next());
        const int device_id = generate.pick(0, 20);
        const int attempt = generate.pick(1, 5);
        const ReplyClassification outcome = classify_reply(reply, device_id, attempt);
        // Silence fails with a reason, and so does a restart (the ready banner) whatever
        // else came; anything else a station says counts as an answer.
        const bool restarted = reply.contains(token_writer_ready);
        ASSERT_EQ(outcome.station_restarted, restarted) << reply.toStdString();
        ASSERT_EQ(outcome.success, !reply.isEmpty() && !restarted) << reply.toStdString();
        ASSERT_EQ(outcome.error.isEmpty(), outcome.success) << reply.toStdString();
        ASSERT_FALSE(outcome.device_info.isEmpty());
        for (const QString& line : outcome.lines)
            ASSERT_TRUE(line.startsWith(QStringLiteral("   ")));
    }
}

TEST(RandomisedInput, FailureMessagesOfAnyTextBecomeAnErrorText) {
    ReplyGenerator generate(seed + 4);
    for (int i = 0; i < inputs / 4; ++i) {
        const QString message = decode_reply(generate.next());
        const int attempt = generate.pick(1, 5);
        for (const SerialErrorKind kind :
             {SerialErrorKind::busy_or_denied, SerialErrorKind::missing, SerialErrorKind::timed_out,
              SerialErrorKind::other}) {
            ASSERT_FALSE(
                classify_serial_failure(SerialError(kind, message), QStringLiteral("COM3"), attempt)
                    .isEmpty());
        }
        ASSERT_FALSE(classify_other_failure(message, attempt).isEmpty());
    }
}

}  // namespace
}  // namespace vedrikon
