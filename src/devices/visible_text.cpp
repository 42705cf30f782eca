#include "devices/visible_text.h"

namespace vedrikon {
namespace {

// The escape of a character that must not act when shown, or an empty text.
QString escape_of(char16_t c) {
    switch (c) {
        case u'\0':
            return QStringLiteral("\\0");
        case u'\a':
            return QStringLiteral("\\a");
        case u'\b':
            return QStringLiteral("\\b");
        case u'\t':
            return QStringLiteral("\\t");
        case u'\n':
            return QStringLiteral("\\n");
        case u'\v':
            return QStringLiteral("\\v");
        case u'\f':
            return QStringLiteral("\\f");
        case u'\r':
            return QStringLiteral("\\r");
        case 0x1B:
            return QStringLiteral("\\e");
        default:
            break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control) return QStringLiteral("\\x%1").arg(unsigned{c}, 2, 16, QLatin1Char('0'));
    // Line and paragraph separators; the invisible direction marks (left-to-right,
    // right-to-left, Arabic letter), embeddings, overrides and isolates, which reorder what
    // is drawn around them on the line.
    const bool acts_on_layout = c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
                                c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
                                (c >= 0x2066 && c <= 0x2069);
    if (acts_on_layout) return QStringLiteral("\\u%1").arg(unsigned{c}, 4, 16, QLatin1Char('0'));
    return {};
}

enum class Keep { nothing, line_breaks_and_tabs };

QString make_visible(const QString& text, Keep keep) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // This must come before escape_of, which would escape both. CR is not kept, so CR LF comes
        // out as "\r" followed by a real line break.
        if (keep == Keep::line_breaks_and_tabs && (c == u'\n' || c == u'\t')) {
            shown += qc;
            continue;
        }
        // When breaks are kept, a backslash falls through and is copied, so an escape already in
        // the text stays as it is.
        if (c == u'\\' && keep == Keep::nothing) {
            shown += QStringLiteral("\\\\");
            continue;
        }
        const QString escape = escape_of(c);
        if (escape.isEmpty()) {
            shown += qc;
        } else {
            shown += escape;
        }
    }
    return shown;
}

}  // namespace

QString visible_text(const QString& text) {
    return make_visible(text, Keep::nothing);
}

QString visible_lines(const QString& text) {
    return make_visible(text, Keep::line_breaks_and_tabs);
}

}  // namespace vedrikon
