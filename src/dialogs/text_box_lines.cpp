#include "dialogs/text_box_lines.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vedrikon {
namespace {

// The height of `text` laid out on one line as a plain text box lays out each of its lines
// (the leading included), its fallback fonts and all.
qreal laid_out_line_height(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return line.isValid() ? line.height() : 0;
}

}  // namespace

void set_height_in_lines(QPlainTextEdit* box, int lines, const QString& sample_line) {
    // The font the box really got, which is not always the one it asked for.
    const QFont font = box->font();
    const QFontMetricsF metrics(font);
    const qreal line = std::ceil(std::max(
        {metrics.height(), metrics.lineSpacing(), laid_out_line_height(sample_line, font)}));
    const QMargins margins = box->contentsMargins();
    const qreal height = line * lines + 2 * box->document()->documentMargin() +
                         2 * box->frameWidth() + margins.top() + margins.bottom();
    box->setFixedHeight(static_cast<int>(std::ceil(height)));
}

}  // namespace vedrikon
