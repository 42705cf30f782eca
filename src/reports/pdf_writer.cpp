#include "reports/pdf_writer.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <map>
#include <stdexcept>
#include <vector>

#include "reports/export_file.h"
#include "reports/font_registration.h"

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

// Formats of one paragraph style, with every font name resolved to its installed family
// once per document.
class StyleFormats {
  public:
    QTextCharFormat char_format(const PdfStyle& style, bool bold) {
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

  private:
    std::map<QString, QStringList> families_;
};

// Puts the flow on pages top to bottom, the way the paragraphs come: each paragraph is
// laid out once, its lines drawn at once, a new page begun when the next line would not
// fit. Nothing of a finished page is kept, so memory does not grow with the log.
//
// Lengths are in the writer's device pixels; the text is laid out against the writer so
// that measuring and drawing use the same font metrics.
class PageComposer {
  public:
    PageComposer(QPdfWriter& writer, QPainter& painter)
        : writer_(writer),
          painter_(painter),
          px_per_pt_(writer.logicalDpiY() / 72.0),
          page_width_(writer.width()),
          page_height_(writer.height()) {}

    void add_space(double points) { pending_space_ += px(points); }

    void add_paragraph(const PdfStyle& style, const std::vector<Run>& runs) {
        QString text;
        QList<QTextLayout::FormatRange> ranges;
        for (const Run& run : runs) {
            const QString printed = printable(run.text);
            ranges.append({static_cast<int>(text.size()), static_cast<int>(printed.size()),
                           formats_.char_format(style, run.bold)});
            text += printed;
        }
        const QTextCharFormat plain = formats_.char_format(style, false);
        QTextLayout layout(text, plain.font(), &writer_);
        layout.setFormats(ranges);
        QTextOption option(style.alignment == PdfAlignment::center ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // Keep the glyphs shaped for line breaking; drawing would otherwise shape again.
        layout.setCacheEnabled(true);

        const double indent = px(style.left_indent);
        const double leading = px(style.leading);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(page_width_ - indent);
        layout.endLayout();

        pending_space_ += px(style.space_before);
        painter_.setPen(QColor(style.color));
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            move_to_line(leading);
            // Lines stand a fixed leading apart; the baseline sits at four fifths of it.
            line.setPosition(QPointF(indent, top_ + 0.8 * leading - line.ascent()));
            line.draw(&painter_, QPointF(0, 0));
            top_ += leading;
        }
        pending_space_ = px(style.space_after);
    }

  private:
    double px(double points) const { return points * px_per_pt_; }

    // Moves top_ to where the next line goes: below the space owed above it, or to the
    // top of a new page when the line would not fit. Space owed at a page top is dropped.
    void move_to_line(double height) {
        if (top_ > 0 && top_ + pending_space_ + height > page_height_) {
            writer_.newPage();
            top_ = 0;
        } else if (top_ > 0) {
            top_ += pending_space_;
        }
        pending_space_ = 0;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    StyleFormats formats_;
    double px_per_pt_;
    double page_width_;
    double page_height_;
    double top_ = 0;
    double pending_space_ = 0;
};

}  // namespace

void write_pdf(const PdfDocument& document, const QString& path, const QString& title) {
    // Mark-up and styles are checked before the file is touched.
    std::vector<std::pair<const PdfStyle*, std::vector<Run>>> paragraphs;
    for (const PdfFlowItem& item : document.flow) {
        if (const auto* paragraph = std::get_if<PdfParagraph>(&item)) {
            const PdfStyle* style = document.find_style(paragraph->style);
            if (style == nullptr) fail(QStringLiteral("непознат стил: ") + paragraph->style);
            paragraphs.emplace_back(style, parse_markup(paragraph->markup));
        }
    }

    write_export_file(path, ExportFileKind::binary, [&](QIODevice& file) {
        QPdfWriter writer(&file);
        writer.setResolution(96);
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(page_margin, page_margin, page_margin, page_margin), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Ведрикон"));
        writer.setTitle(title);
        // The painter, ending as this function returns, writes the end of the PDF; the file
        // is committed only after that.
        QPainter painter(&writer);
        PageComposer pages(writer, painter);
        auto paragraph = paragraphs.cbegin();
        for (const PdfFlowItem& item : document.flow) {
            if (const auto* spacer = std::get_if<PdfSpacer>(&item)) {
                pages.add_space(spacer->height);
            } else {
                pages.add_paragraph(*paragraph->first, paragraph->second);
                ++paragraph;
            }
        }
    });
}

}  // namespace vedrikon
