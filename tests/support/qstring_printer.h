#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in the failure messages of these tests.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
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
