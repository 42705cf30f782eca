#include "reports/pdf_document.h"

#include <QRegularExpression>

namespace vedrikon {

const PdfStyle* PdfDocument::find_style(const QString& name) const {
    for (const std::optional<PdfStyle>* style :
         {&styles.log_entry, &styles.heading}) {
        if (*style && (*style)->name == name) return &**style;
    }
    if (styles.title.name == name) return &styles.title;
    if (styles.body.name == name) return &styles.body;
    return nullptr;
}

QString escape_markup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '<': escaped += QLatin1String("&lt;"); break;
            case '>': escaped += QLatin1String("&gt;"); break;
            case '&': escaped += QLatin1String("&amp;"); break;
            default: escaped += c;
        }
    }
    return escaped;
}

QStringList split_lines(const QString& text) {
    static const QRegularExpression breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x0b\\f\\x1c\\x1d\\x1e\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

bool is_blank(const QString& line) { return line.trimmed().isEmpty(); }

}  // namespace vedrikon
