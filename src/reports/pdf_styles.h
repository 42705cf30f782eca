#pragma once

#include <QString>
#include <optional>

namespace vedrikon {

enum class PdfAlignment { left, center };

// One paragraph style, every value resolved: what the style sets itself, the rest from
// its base style. Lengths in points.
struct PdfStyle {
    QString name;
    QString base;  // "Normal", "Heading1" or "Heading2"
    QString font;  // cyrillic_font_name, "Helvetica", "Helvetica-Bold" or "Courier"
    double size = 10;
    double leading = 12;  // baseline to baseline
    PdfAlignment alignment = PdfAlignment::left;
    double space_before = 0;
    double space_after = 0;
    double left_indent = 0;
    QString color = QStringLiteral("#000000");

    bool operator==(const PdfStyle&) const = default;
};

// The base styles the document styles derive from.
PdfStyle normal_style();
PdfStyle heading1_style();
PdfStyle heading2_style();

// The styles of one document; a role a document does not use stays empty.
struct PdfStyleSet {
    PdfStyle title;
    PdfStyle body;
    std::optional<PdfStyle> log_entry;
    std::optional<PdfStyle> heading;
};

// The results log: title, body and log entry, on the registered face or the standard
// PDF fonts.
PdfStyleSet results_style_set(bool cyrillic);
// The manual: title, body (6 points after instead of 4) and heading.
PdfStyleSet instructions_style_set(bool cyrillic);

}  // namespace vedrikon
