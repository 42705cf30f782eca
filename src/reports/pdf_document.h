#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

#include "reports/pdf_styles.h"

namespace vedrikon {

// Spacer heights, in points.
inline constexpr double section_spacer = 0.2 * 72;  // 0.2 inch
inline constexpr double rule_spacer = 0.1 * 72;     // 0.1 inch
inline constexpr double line_spacer = 0.02 * 72;    // 0.02 inch

// A paragraph of the flow. Its text is mark-up: "<b>", "</b>" and the entities
// "&lt;", "&gt;", "&amp;"; anything taken from outside goes in through escape_markup.
struct PdfParagraph {
    QString style;  // the name of a style of the document's set
    QString markup;
    bool operator==(const PdfParagraph&) const = default;
};

// Empty vertical space, in points.
struct PdfSpacer {
    double height = 0;
    bool operator==(const PdfSpacer&) const = default;
};

using PdfFlowItem = std::variant<PdfParagraph, PdfSpacer>;

// A whole PDF export as data: A4 portrait, 72-point margins, the flow top to bottom.
struct PdfDocument {
    PdfStyleSet styles;
    std::vector<PdfFlowItem> flow;

    void add_paragraph(const PdfStyle& style, const QString& markup) {
        flow.emplace_back(PdfParagraph{style.name, markup});
    }
    void add_spacer(double height) { flow.emplace_back(PdfSpacer{height}); }
    // The style of the set with that name, or nullptr.
    const PdfStyle* find_style(const QString& name) const;
};

inline constexpr double page_margin = 72;  // points, on all four sides

// Text that prints as written: the mark-up characters <, > and & become entities.
QString escape_markup(const QString& text);
// The text split at every line break (LF, CR LF, CR and the other breaks of Unicode
// text), nothing dropped.
QStringList split_lines(const QString& text);
// Empty or white space only.
bool is_blank(const QString& line);

}  // namespace vedrikon
