#include "devices/visible_text.h"

#include <gtest/gtest.h>

#include "devices/station_protocol.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

// Every character that could start a line, act in a terminal or reorder what is drawn,
// and what it is shown as.
struct Shown {
    char16_t c;
    const char* escape;
};
constexpr Shown acting_characters[] = {
    {u'\r', "\\r"},      {u'\n', "\\n"},      {u'\v', "\\v"},      {u'\f', "\\f"},
    {0x85, "\\x85"},     {0x2028, "\\u2028"}, {0x2029, "\\u2029"}, {u'\0', "\\0"},
    {0x1B, "\\e"},       {u'\a', "\\a"},      {u'\b', "\\b"},      {u'\t', "\\t"},
    {0x01, "\\x01"},     {0x1C, "\\x1c"},     {0x1F, "\\x1f"},     {0x7F, "\\x7f"},
    {0x80, "\\x80"},     {0x9B, "\\x9b"},     {0x9F, "\\x9f"},     {0x202E, "\\u202e"},
    {0x2066, "\\u2066"}, {0x2069, "\\u2069"}, {0x200E, "\\u200e"}, {0x200F, "\\u200f"},
    {0x061C, "\\u061c"}, {0x202A, "\\u202a"},
};

TEST(VisibleText, EveryActingCharacterBecomesItsEscape) {
    for (const Shown& s : acting_characters) {
        SCOPED_TRACE(s.escape);
        const QString text = QStringLiteral("a") + QChar(s.c) + QStringLiteral("б");
        EXPECT_EQ(visible_text(text), QStringLiteral("a") + QLatin1String(s.escape) + "б");
    }
}

TEST(VisibleText, PrintableTextIsUnchangedAndTheBackslashIsDoubled) {
    const QString printable = QStringLiteral("TIME_SYNC_OK:13:1 Устройство ✅ 🕐 ~ \u00A0 \u00E9");
    EXPECT_EQ(visible_text(printable), printable);
    // A reply holding the text of an escape is told apart from one holding the character.
    EXPECT_EQ(visible_text(QStringLiteral("a\\rb")), "a\\\\rb");
    EXPECT_EQ(visible_text(QStringLiteral("a\rb")), "a\\rb");
}

// The export pass keeps the log's own line breaks and tabs and leaves text already made
// visible as it is; every other acting character is escaped as above.
TEST(VisibleText, LinesKeepTheirBreaksAndTabsAndEscapesNotTwice) {
    for (const Shown& s : acting_characters) {
        SCOPED_TRACE(s.escape);
        const QString text = QStringLiteral("a") + QChar(s.c) + QStringLiteral("б");
        const bool kept = s.c == u'\n' || s.c == u'\t';
        EXPECT_EQ(visible_lines(text),
                  kept ? text : QStringLiteral("a") + QLatin1String(s.escape) + "б");
    }
    const QString log = QStringLiteral("[09:00:00] 📥 Получен отговор: OK\\r[x]\n\tнататък\n");
    EXPECT_EQ(visible_lines(log), log);
}

// The preview takes the reply's first characters as received, then shows them: a break
// counts as one character of the reply, however long its escape.
TEST(VisibleText, TheReplyPreviewCountsTheReplysCharactersThenShowsThem) {
    const QString reply = QString(4, QLatin1Char('x')) + "\r\n" + QStringLiteral("😀yz");
    EXPECT_EQ(reply_preview(reply, 7), "xxxx\\r\\n😀");
    EXPECT_EQ(reply_preview(reply, 100), "xxxx\\r\\n😀yz");
    EXPECT_EQ(reply_preview(QStringLiteral("\x1b[2J\a"), 2), "\\e[");
}

}  // namespace
}  // namespace vedrikon
