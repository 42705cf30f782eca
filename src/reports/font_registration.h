#pragma once

#include <QString>
#include <QStringList>

namespace vedrikon {

// The name under which the Cyrillic-capable face is known to the PDF exports.
inline const QString cyrillic_font_name = QStringLiteral("CyrillicFont");

// The TrueType files searched at start, in order, for an operating system named
// "Windows", "Linux" or anything else. Forward slashes under Windows too.
QStringList font_search_paths(const QString& os_name);
// "Windows", "Linux" or the kernel's own name for any other system.
QString current_os_name();

struct FontRegistration {
    bool registered = false;
    QString font_path;     // the file registered, when one was
    QString family;        // its family name, when one was
    QString console_line;  // the one line start-up writes about the search
};

// Registers the first existing file of the list under cyrillic_font_name. A file that
// exists but cannot be read as a font ends the search: the later paths are not tried.
// Writes nothing; the caller prints console_line.
FontRegistration register_cyrillic_font(const QStringList& paths);

// Whether a face is registered under cyrillic_font_name in this process.
bool cyrillic_font_available();

}  // namespace vedrikon
