/*
 * Builds the paragraph styles of the two PDF documents. Each document style starts as a copy of a
 * base style and overrides some of its values, so whatever is not set here comes from the base.
 * The cyrillic flag switches font and style name together, and for the title and heading the
 * leading too. Paragraphs refer to their style by name, so the names within one set must differ.
 */
#include "reports/pdf_styles.h"

#include "reports/font_registration.h"

namespace vedrikon {
namespace {

const QString title_color = QStringLiteral("#2E5090");

// Only the name changes; the base field still holds the name of the style copied from.
PdfStyle derived(const PdfStyle& base, const QString& name) {
    PdfStyle style = base;
    style.name = name;
    return style;
}

PdfStyle title_style(bool cyrillic) {
    PdfStyle style = derived(heading1_style(), cyrillic ? QStringLiteral("CyrillicTitle")
                                                        : QStringLiteral("TitleStyle"));
    // The writer takes bold from the font name "Helvetica-Bold", so a title on the Cyrillic face
    // prints in normal weight unless its mark-up asks for bold.
    style.font = cyrillic ? cyrillic_font_name : QStringLiteral("Helvetica-Bold");
    style.size = 16;
    if (cyrillic) style.leading = 20;  // the fall-back title keeps Heading1's leading
    style.alignment = PdfAlignment::center;
    style.space_after = 20;
    style.color = title_color;
    return style;
}

// The space after is a parameter because it is the one value in which the bodies of the two
// documents differ.
PdfStyle body_style(bool cyrillic, double space_after) {
    PdfStyle style = derived(normal_style(), cyrillic ? QStringLiteral("CyrillicStyle")
                                                      : QStringLiteral("BulgarianStyle"));
    style.font = cyrillic ? cyrillic_font_name : QStringLiteral("Helvetica");
    style.size = 10;
    style.leading = 14;
    style.alignment = PdfAlignment::left;
    style.space_after = space_after;
    style.color = QStringLiteral("#000000");
    return style;
}

// Space after stays at the 0 of the base style, so successive log entries stand exactly one
// leading of 12 points apart.
PdfStyle log_entry_style(bool cyrillic) {
    PdfStyle style = derived(
        normal_style(), cyrillic ? QStringLiteral("CyrillicCode") : QStringLiteral("CodeStyle"));
    style.font = cyrillic ? cyrillic_font_name : QStringLiteral("Courier");
    style.size = 9;
    style.leading = 12;
    style.left_indent = 20;
    style.color = QStringLiteral("#000000");
    return style;
}

PdfStyle heading_style(bool cyrillic) {
    PdfStyle style = derived(heading2_style(), cyrillic ? QStringLiteral("CyrillicHeading")
                                                        : QStringLiteral("HeadingStyle"));
    style.font = cyrillic ? cyrillic_font_name : QStringLiteral("Helvetica-Bold");
    style.size = 14;
    // The fall-back heading has the same 18 points, taken from Heading2. The 12 points of space
    // before also come from there in both variants.
    if (cyrillic) style.leading = 18;
    style.alignment = PdfAlignment::left;
    style.space_after = 10;
    style.color = title_color;
    return style;
}

}  // namespace

PdfStyle normal_style() {
    PdfStyle style;
    style.name = style.base = QStringLiteral("Normal");
    style.font = QStringLiteral("Helvetica");
    style.size = 10;
    style.leading = 12;
    return style;
}

PdfStyle heading1_style() {
    PdfStyle style;
    style.name = style.base = QStringLiteral("Heading1");
    style.font = QStringLiteral("Helvetica-Bold");
    style.size = 18;
    style.leading = 22;
    style.space_after = 6;
    return style;
}

PdfStyle heading2_style() {
    PdfStyle style;
    style.name = style.base = QStringLiteral("Heading2");
    style.font = QStringLiteral("Helvetica-Bold");
    style.size = 14;
    style.leading = 18;
    style.space_before = 12;
    style.space_after = 6;
    return style;
}

PdfStyleSet results_style_set(bool cyrillic) {
    // The values follow the field order of PdfStyleSet: title, body, log entry, heading.
    return {title_style(cyrillic), body_style(cyrillic, 4), log_entry_style(cyrillic),
            std::nullopt};
}

PdfStyleSet instructions_style_set(bool cyrillic) {
    return {title_style(cyrillic), body_style(cyrillic, 6), std::nullopt, heading_style(cyrillic)};
}

}  // namespace vedrikon
