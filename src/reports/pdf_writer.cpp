#include "reports/pdf_writer.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <stdexcept>
#include <vector>

#include "reports/font_registration.h"

// The resolution QTextDocument lays text out at when it has no paint device of its own
// (the screen's logical DPI). Lengths are given to the layout in pixels of this
// resolution so that print() maps them onto the page one to one.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT int qt_defaultDpiY();
QT_END_NAMESPACE

namespace vedrikon {
namespace {

// Outline faces that carry the emoji and symbols the text faces lack. A colour emoji
// face would print nothing, so it must not be the one the layout falls back to.
const QStringList symbol_fallbacks{QStringLiteral("Symbola")};

// The installed family that prints a style's font. A list of families is matched
// family by family against the font database, without the aliases and substitutions a
// single family gets ("Helvetica" would otherwise fall through to the symbol face), so
// each name is resolved to the family it stands for first.
QString installed_family(const QString& font) {
    if (font == cyrillic_font_name) return QFont::substitute(font);
    QFont request(font == QLatin1String("Helvetica-Bold") ? QStringLiteral("Helvetica") : font);
    request.setStyleHint(font == QLatin1String("Courier") ? QFont::Monospace : QFont::SansSerif);
    return QFontInfo(request).family();
}

struct Run {
    QString text;
    bool bold = false;
};

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Characters a text layout cannot show as written (control characters, halves of a
// broken surrogate pair) print as the replacement character.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || (c.unicode() < 0x20 && c != QLatin1Char('\t')) ||
                   c.unicode() == 0x7f) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

// Reads paragraph mark-up: <b>...</b> and the entities &lt; &gt; &amp;.
std::vector<Run> parse_markup(const QString& markup) {
    std::vector<Run> runs;
    Run current;
    auto flush = [&] {
        if (!current.text.isEmpty()) runs.push_back(current);
        current.text.clear();
    };
    for (qsizetype i = 0; i < markup.size();) {
        const QChar c = markup.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype end = markup.indexOf(QLatin1Char('>'), i);
            const QString tag = end < 0 ? QString() : markup.mid(i, end - i + 1);
            if (tag != QLatin1String("<b>") && tag != QLatin1String("</b>")) {
                fail(QStringLiteral("непознат елемент в текста на абзац: %1")
                         .arg(markup.mid(i, 20)));
            }
            flush();
            current.bold = tag == QLatin1String("<b>");
            i = end + 1;
        } else if (c == QLatin1Char('&')) {
            static const std::pair<QLatin1String, QChar> entities[] = {
                {QLatin1String("&lt;"), QLatin1Char('<')},
                {QLatin1String("&gt;"), QLatin1Char('>')},
                {QLatin1String("&amp;"), QLatin1Char('&')}};
            bool known = false;
            for (const auto& [entity, character] : entities) {
                if (QStringView(markup).sliced(i).startsWith(entity)) {
                    current.text += character;
                    i += entity.size();
                    known = true;
                    break;
                }
            }
            if (!known) {
                fail(QStringLiteral("непознат знак в текста на абзац: %1").arg(markup.mid(i, 20)));
            }
        } else {
            current.text += c;
            ++i;
        }
    }
    flush();
    return runs;
}

class Layout {
  public:
    Layout() : px_per_pt_(qt_defaultDpiY() / 72.0) {}

    double px(double points) const { return points * px_per_pt_; }

    QTextCharFormat char_format(const PdfStyle& style, bool bold) const {
        const bool bold_face = style.font == QLatin1String("Helvetica-Bold");
        auto families = families_.find(style.font);
        if (families == families_.end()) {
            families = families_
                           .emplace(style.font,
                                    QStringList{installed_family(style.font)} + symbol_fallbacks)
                           .first;
        }
        QTextCharFormat format;
        format.setFontFamilies(families->second);
        format.setFontPointSize(style.size);
        format.setFontWeight(bold || bold_face ? QFont::Bold : QFont::Normal);
        format.setForeground(QColor(style.color));
        return format;
    }

    QTextBlockFormat block_format(const PdfStyle& style, double space_above) const {
        QTextBlockFormat format;
        format.setAlignment(style.alignment == PdfAlignment::center ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft);
        format.setLeftMargin(px(style.left_indent));
        format.setTopMargin(px(space_above));
        format.setBottomMargin(0);
        format.setLineHeight(px(style.leading), QTextBlockFormat::FixedHeight);
        return format;
    }

  private:
    double px_per_pt_;
    mutable std::map<QString, QStringList> families_;  // per style font, resolved once
};

void lay_out(const PdfDocument& document, QTextDocument& doc) {
    const Layout layout;
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    bool first = true;
    // Space between two paragraphs adds up: the space after the first, the spacers
    // between them and the space before the second. All of it goes above the second
    // block, since the layout would collapse one block's bottom margin into the next's top.
    double pending = 0;
    for (const PdfFlowItem& item : document.flow) {
        if (const auto* spacer = std::get_if<PdfSpacer>(&item)) {
            pending += spacer->height;
            continue;
        }
        const auto& paragraph = std::get<PdfParagraph>(item);
        const PdfStyle* style = document.find_style(paragraph.style);
        if (style == nullptr) fail(QStringLiteral("непознат стил: ") + paragraph.style);
        const std::vector<Run> runs = parse_markup(paragraph.markup);
        const QTextBlockFormat block = layout.block_format(*style, pending + style->space_before);
        const QTextCharFormat plain = layout.char_format(*style, false);
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(plain);
            first = false;
        } else {
            cursor.insertBlock(block, plain);
        }
        for (const Run& run : runs) {
            cursor.insertText(printable(run.text), layout.char_format(*style, run.bold));
        }
        pending = style->space_after;
    }
    cursor.endEditBlock();
}

}  // namespace

void write_pdf(const PdfDocument& document, const QString& path, const QString& title) {
    const QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(page_margin, page_margin, page_margin, page_margin),
                           QPageLayout::Point);
    const QRectF body = page.paintRect(QPageLayout::Point);
    const double px_per_pt = qt_defaultDpiY() / 72.0;

    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDocumentMargin(0);
    // A page size makes the document paginated: print() then draws it as laid out,
    // without adding page numbers. Set first, so the text is laid out once.
    doc.setPageSize(QSizeF(body.width() * px_per_pt, body.height() * px_per_pt));
    lay_out(document, doc);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(96);
        writer.setPageLayout(page);
        writer.setCreator(QStringLiteral("Ведрикон"));
        writer.setTitle(title);
        doc.print(&writer);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString message = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.close();
        fail(message);
    }
    file.close();
}

}  // namespace vedrikon
