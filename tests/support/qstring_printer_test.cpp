// What a failed text assertion prints. This file does not include support/qstring_printer.h:
// the printers reach every test file without it.

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The message of the one failure an assertion reports, caught before it fails this test.
std::string failure_message(const std::function<void()>& assertion) {
    testing::TestPartResultArray results;
    {
        // While `catcher` lives, failures on this thread land in `results`. Its destructor, at the
        // closing brace, hands reporting back to gtest, so the caller's own checks can fail for
        // real.
        const testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        assertion();
    }
    // An assertion that passes gives "<0 failures>", which holds none of the expected texts, so
    // the caller's HasSubstr check fails and shows why.
    if (results.size() != 1) return "<" + std::to_string(results.size()) + " failures>";
    return results.GetTestPartResult(0).message();
}

TEST(TextPrinters, AFailedComparisonPrintsBothTexts) {
    const QString status = QStringLiteral("Статус: Готов");
    const char* const expected = "Статус: Зает";
    const char16_t* const expected_utf16 = u"Статус: Зает";
    struct Case {
        const char* what;
        std::function<void()> assertion;
        const char* printed;  // the lines the operand's and the expected value's end with
    };
    // gtest adds a "Which is:" line only when the printed value differs from the expression's
    // source text. A literal printed with its quotes and readable Cyrillic therefore appears once,
    // while a variable such as `expected` shows its name and then its value.
    const Case cases[] = {
        {"QString and a literal", [&] { EXPECT_EQ(status, "Статус: Зает"); },
         "Which is: \"Статус: Готов\"\n  \"Статус: Зает\""},
        {"QString and a C string", [&] { EXPECT_EQ(status, expected); },
         "  expected\n    Which is: \"Статус: Зает\""},
        {"QString and a UTF-16 string", [&] { EXPECT_EQ(status, expected_utf16); },
         "  expected_utf16\n    Which is: \"Статус: Зает\""},
        {"QStringView", [&] { EXPECT_EQ(QStringView(status), expected_utf16); },
         "Which is: \"Статус: Готов\"\n  expected_utf16\n    Which is: \"Статус: Зает\""},
        {"QLatin1String", [&] { EXPECT_EQ(QLatin1String("COM3"), "COM4"); },
         "Which is: \"COM3\"\n  \"COM4\""},
        {"QStringList", [&] { EXPECT_EQ(QStringList{status}, QStringList{}); },
         "Which is: {\n  \"Статус: Готов\"\n}"},
    };
    for (const Case& c : cases) {
        const std::string message = failure_message(c.assertion);
        EXPECT_THAT(message, HasSubstr(c.printed)) << c.what;
        // A pointer printed as an address instead of its text would begin this way.
        EXPECT_THAT(message, Not(HasSubstr("Which is: 0x"))) << c.what;
        // gtest dumps the bytes of a type it cannot print; this catches a text shown as a list of
        // two-byte characters.
        EXPECT_THAT(message, Not(HasSubstr("2-byte object"))) << c.what;
    }
}

TEST(TextPrinters, BytesShowTheirControlCharacters) {
    const QByteArray sent("SET_TIME:1:13:2\r\n");
    const char* const expected = "SET_TIME:1:13:2\n";
    // The doubled backslashes look for a visible \r\n in the message, while a single \n is a real
    // line break there. Only the shown \r tells the two texts apart.
    EXPECT_THAT(failure_message([&] { EXPECT_EQ(sent, expected); }),
                HasSubstr("Which is: \"SET_TIME:1:13:2\\r\\n\"\n  expected\n"
                          "    Which is: \"SET_TIME:1:13:2\\n\""));
}

}  // namespace
