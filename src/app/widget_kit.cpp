/*
 * Builds the widgets the window's sections are put together from, with names, fonts and sizes
 * already set, so callers place and fill them. Widths are worked out from font metrics, so a
 * widget needs its final font before it is measured. The widgets come back without a parent: the
 * caller must put them into a layout or parent, which then owns them.
 */
#include "app/widget_kit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/platform_setup.h"
#include "control/controller.h"
#include "dialogs/named_font.h"
#include "dialogs/text_box_lines.h"

namespace vedrikon {

QFont ui_font(const QString& family, int point_size, bool bold, QFont::StyleHint hint) {
    return named_font(family, point_size, bold, hint);
}

QFont arial(int size, bool bold) {
    return ui_font("Arial", size, bold);
}
QFont courier(int size) {
    return ui_font("Courier", size, false, QFont::Monospace);
}

// With digits 7 pixels wide, 40 chars give 7 * 40 + 12 = 292. The result is a snapshot: a font set
// later does not change it.
int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

QGroupBox* titled_section(const QString& title, const QString& object_name) {
    auto* box = new QGroupBox(title);
    box->setObjectName(object_name);
    box->setAccessibleName(title);
    return box;
}

// The constructor installs the layout on the section, which then owns it; the section must not
// have a layout already.
QVBoxLayout* section_layout(QWidget* section) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    return layout;
}

// No accessible name of its own: a screen reader then announces the label's text as it
// stands, which for the status line, the clock and the counters changes all the time.
QLabel* make_label(const QString& text, const QFont& font, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setFont(font);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

QPlainTextEdit* small_text_box(const QString& object_name, const QString& accessible_name) {
    auto* box = new QPlainTextEdit;
    box->setObjectName(object_name);
    box->setAccessibleName(accessible_name);
    // Has to precede the minimum width below, which is measured in this font's digits.
    box->setFont(courier(8));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Its lines: a mark, a station, an arrow, a port.
    set_height_in_lines(box, 2, QStringLiteral("⚠️ Финал (15) → COM10 (ID:15)"));
    box->setMinimumWidth(char_width(box, 40));
    return box;
}

QComboBox* port_entry(const QString& object_name, const QString& accessible_name) {
    auto* combo = new QComboBox;
    combo->setObjectName(object_name);
    combo->setAccessibleName(accessible_name);
    combo->setEditable(true);
    // Enter in the field leaves typed text out of the drop-down list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Six of the widest letters hold "COM10"; the platform's longest usual names may
    // need more (/dev/ttyUSB10 on Linux).
    const QFontMetrics metrics = combo->fontMetrics();
    // At least 1, because the loop below divides by it.
    const int letter = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
    int letters = 6;
    // Rounds up to whole letters: a name 95 pixels wide with 10-pixel letters needs (95 + 9) / 10
    // = 10, so its end is not cut.
    for (const QString& name : longest_usual_port_names())
        letters = std::max(letters, (metrics.horizontalAdvance(name) + letter - 1) / letter);
    combo->setMinimumContentsLength(letters);
    // Comes after the contents length, which the size hint takes into account.
    combo->setFixedWidth(combo->minimumSizeHint().width());
    return combo;
}

QPushButton* operation_button(Controller& controller, const QString& text, int width_chars,
                              const QString& object_name, std::function<void()> operation) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setAccessibleName(text);
    if (width_chars > 0) button->setMinimumWidth(char_width(button, width_chars));
    // The button is the connection's context, so the connection ends with it. The operation is
    // moved into the lambda, but the controller is held by reference and must outlive every click.
    QObject::connect(
        button, &QPushButton::clicked, button,
        [&controller, operation = std::move(operation)] { controller.run_operation(operation); });
    return button;
}

}  // namespace vedrikon
