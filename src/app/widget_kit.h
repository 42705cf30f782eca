#pragma once

#include <QFont>
#include <QString>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vedrikon {

class Controller;

// The fonts, sizes and small builders every part of the main window shares, so that the
// same kind of widget looks the same wherever it is.
QFont ui_font(const QString& family, int point_size, bool bold = false,
              QFont::StyleHint hint = QFont::SansSerif);
QFont arial(int size, bool bold = false);
QFont courier(int size);

// The width of `chars` digits in the widget's font, plus room for its frame.
int char_width(const QWidget* widget, int chars);

QGroupBox* titled_section(const QString& title, const QString& object_name);
QVBoxLayout* section_layout(QWidget* section);
QLabel* make_label(const QString& text, const QFont& font, const QString& object_name = {});
// Two lines of small monospaced text without scroll bars.
QPlainTextEdit* small_text_box(const QString& object_name, const QString& accessible_name);

// An editable port drop-down whose field shows the platform's longest usual port names
// whole (longest_usual_port_names, at least six letters wide), whatever the ports it
// offers: a longer name scrolls inside the field.
QComboBox* port_entry(const QString& object_name, const QString& accessible_name);

// A button named by its text; a click runs `operation` through the controller's runner.
// A width of 0 chars leaves the width to the layout.
QPushButton* operation_button(Controller& controller, const QString& text, int width_chars,
                              const QString& object_name, std::function<void()> operation);

}  // namespace vedrikon
