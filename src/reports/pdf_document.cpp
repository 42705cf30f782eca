/*
 * Looks up styles by name for the PDF writer and prepares outside text for the flow by splitting
 * it into lines and escaping mark-up characters.
 */
#include "reports/pdf_document.h"

namespace vedrikon {

// The pointer leads into this document's style set, so it is valid only while the document lives.
// Roles left empty are skipped.
const PdfStyle* PdfDocument::find_style(const QString& name) const {
    for (const std::optional<PdfStyle>* style : {&styles.log_entry, &styles.heading}) {
        if (*style && (*style)->name == name) return &**style;
    }
    if (styles.title.name == name) return &styles.title;
    if (styles.body.name == name) return &styles.body;
    return nullptr;
}

// Each source character is handled once, so the "&" of an inserted entity is not escaped again:
// "<b>" becomes "&lt;b&gt;".
QString escape_markup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '<':
                escaped += QLatin1String("&lt;");
                break;
            case '>':
                escaped += QLatin1String("&gt;");
                break;
            case '&':
                escaped += QLatin1String("&amp;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

QStringList split_lines(const QString& text) {
    // By hand rather than by a regular expression, which gives up on text holding a
    // broken surrogate pair and would leave such a log in one piece.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
            case '\n':
            case '\r':
            case '\v':
            case '\f':
            case 0x1c:
            case 0x1d:
            case 0x1e:
            case 0x85:
            case 0x2028:
            case 0x2029:
                lines.append(text.mid(start, i - start));
                if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
                    text.at(i + 1) == QLatin1Char('\n')) {
                    // Steps over the LF of a CR LF pair, which would otherwise count as a second
                    // break and add an empty line.
                    ++i;
                }
                start = i + 1;
                break;
            default:
                break;
        }
    }
    // Added even when empty: "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty
    // line.
    lines.append(text.mid(start));
    return lines;
}

bool is_blank(const QString& line) {
    return line.trimmed().isEmpty();
}

}  // namespace vedrikon
