#pragma once

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QString>

namespace vedrikon {

// A font asked for by family name (Arial, Courier, Consolas, or what stands in for them).
// Characters the family lacks come first from the fallbacks the application font lists
// after its own family (the colour emoji faces, set up at start), then from the system's:
// the emoji that open most texts show in colour whatever family a widget asks for, rather
// than in the first outline symbol face the system ranks. The family is named as it is
// installed: in a list of families Qt matches each name as written, without the system's
// aliases, so "Arial" on Linux would fall through to the emoji face for every letter.
inline QFont named_font(const QString& family, int point_size, bool bold = false,
                        QFont::StyleHint hint = QFont::SansSerif) {
    QFont font(family, point_size, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(hint);
    const QStringList fallbacks = QGuiApplication::font().families().mid(1);
    if (fallbacks.isEmpty()) return font;
    QStringList families{QFontInfo(font).family()};
    for (const QString& fallback : fallbacks)
        if (!families.contains(fallback)) families << fallback;
    font.setFamilies(families);
    return font;
}

}  // namespace vedrikon
