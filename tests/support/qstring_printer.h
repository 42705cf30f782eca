#pragma once

// How gtest prints Qt's text in the failure messages of these tests. Every test file sees
// this header, whether or not it includes it (tests/CMakeLists.txt puts it in front of
// each), so that every file prints the same: a file that saw the C-string rules below and
// one that did not would give the linker two versions of the same gtest function.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <ostream>

// Readable QString values in the failure messages of these tests; without these gtest
// shows Qt's text as a list of "2-byte object <41-04>".
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(QStringView text, std::ostream* out) {
    *out << '"' << text.toString().toStdString() << '"';
}
inline void PrintTo(QLatin1String text, std::ostream* out) {
    *out << '"' << QString(text).toStdString() << '"';
}
// Bytes as text, control characters escaped ("\r\n" rather than a list of chars).
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\r') {
            *out << "\\r";
        } else if (byte == '\n') {
            *out << "\\n";
        } else if (code < 0x20 || code == 0x7F) {
            *out << "\\x"
                 << "0123456789abcdef"[code >> 4] << "0123456789abcdef"[code & 15];
        } else {
            *out << byte;
        }
    }
    *out << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& text : list) *out << "\n  \"" << text.toStdString() << '"';
    *out << "\n}";
}

// A literal compared with Qt's text (EXPECT_EQ(label->text(), "Статус: Готов")) is the
// text expected, but gtest prints a C string compared with anything but a std::string as
// a pointer ("Which is: 0x556574d36b00"), not knowing that it ends. Compared with one of
// Qt's text types it is printed as that type's text is: UTF-8 or UTF-16 as the literal is
// written, and beside bytes as bytes.
namespace testing::internal {

#define VEDRIKON_PRINT_LITERAL_AS(CharType, TextType, AsType, convert) \
    template <>                                                        \
    class FormatForComparison<CharType*, TextType> {                   \
      public:                                                          \
        static std::string Format(CharType* value) {                   \
            return ::testing::PrintToString(AsType(convert(value)));   \
        }                                                              \
    }
#define VEDRIKON_PRINT_LITERALS_AS_TEXT(TextType)                                \
    VEDRIKON_PRINT_LITERAL_AS(char, TextType, QString, QString::fromUtf8);       \
    VEDRIKON_PRINT_LITERAL_AS(const char, TextType, QString, QString::fromUtf8); \
    VEDRIKON_PRINT_LITERAL_AS(char16_t, TextType, QString, QString::fromUtf16);  \
    VEDRIKON_PRINT_LITERAL_AS(const char16_t, TextType, QString, QString::fromUtf16)

VEDRIKON_PRINT_LITERALS_AS_TEXT(QString);
VEDRIKON_PRINT_LITERALS_AS_TEXT(QStringView);
VEDRIKON_PRINT_LITERALS_AS_TEXT(QLatin1String);
VEDRIKON_PRINT_LITERAL_AS(char, QByteArray, QByteArray, );
VEDRIKON_PRINT_LITERAL_AS(const char, QByteArray, QByteArray, );

#undef VEDRIKON_PRINT_LITERALS_AS_TEXT
#undef VEDRIKON_PRINT_LITERAL_AS

}  // namespace testing::internal
