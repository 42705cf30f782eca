/*
 * Builds a modal window that shows the manual as read-only text between a title row with two
 * export buttons and a row with a close button. The constructor does all the building: it stores
 * the two export handlers, lays out the rows, loads the text and then connects the buttons. A
 * click on an export button passes the text held by the editor to the matching handler, so what is
 * exported is what is shown.
 */
#include "dialogs/instructions_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/named_font.h"
#include "reports/manual_text.h"

namespace vedrikon {
namespace {

// Measures in zeros of the widget's current font plus 12 pixels: with a zero 8 pixels wide, 14
// characters give 124. A later font change doesn't update a width already set from it.
int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

// The button has no parent yet; the dialog takes ownership once the button's layout joins the
// dialog's own. Auto-default is turned off because a QDialog would otherwise let Enter press one
// of its buttons.
QPushButton* make_button(const QString& text, const QString& object_name, int width_chars) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    button->setFixedWidth(char_width(button, width_chars));
    return button;
}

QFont arial(int size, bool bold = false) {
    return named_font(QStringLiteral("Arial"), size, bold);
}

}  // namespace

InstructionsWindow::InstructionsWindow(ExportHandler export_txt, ExportHandler export_pdf,
                                       QWidget* parent)
    : QDialog(parent), export_txt_(std::move(export_txt)), export_pdf_(std::move(export_pdf)) {
    setObjectName(QStringLiteral("instructions_window"));
    setWindowTitle(QStringLiteral("📖 Инструкции за работа с Ведрикон"));
    setAccessibleName(QStringLiteral("Инструкции за работа с Ведрикон"));
    resize(850, 700);
    // Blocks the application's other windows while this one is visible, even when it is opened
    // with show(), which returns at once.
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 5, 0, 5);
    top->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("📖 Ръководство за работа"));
    title->setObjectName(QStringLiteral("instructions_title"));
    title->setAccessibleName(title->text());
    title->setFont(arial(14, true));
    top->addWidget(title);
    top->addStretch(1);
    auto* txt_button = make_button(QStringLiteral("📄 Експорт TXT"),
                                   QStringLiteral("export_instructions_txt"), 14);
    auto* pdf_button = make_button(QStringLiteral("📑 Експорт PDF"),
                                   QStringLiteral("export_instructions_pdf"), 14);
    top->addWidget(txt_button);
    top->addWidget(pdf_button);
    layout->addLayout(top);

    instructions_text = new QPlainTextEdit;
    instructions_text->setObjectName(QStringLiteral("instructions_text"));
    instructions_text->setAccessibleName(QStringLiteral("Ръководство за работа"));
    instructions_text->setFont(arial(11));
    instructions_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Words wrap at their boundaries; a word longer than the line (the rules) breaks
    // where the line ends, so the text never needs a horizontal scroll bar.
    instructions_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    instructions_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    instructions_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    instructions_text->document()->setDocumentMargin(15);
    // Thirty lines of the manual inside the inner margins and the frame.
    instructions_text->setMinimumHeight(instructions_text->fontMetrics().lineSpacing() * 30 +
                                        2 * 15 + 2 * instructions_text->frameWidth());
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(0, 5, 0, 5);
    middle->addWidget(instructions_text);
    // Stretch 1 gives this row the spare height when the window grows; the rows above and below
    // have none.
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 5, 0, 5);
    auto* close_button =
        make_button(QStringLiteral("Затвори"), QStringLiteral("close_instructions"), 20);
    bottom->addStretch(1);
    bottom->addWidget(close_button);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    instructions_text->setPlainText(manual_text());
    instructions_text->setReadOnly(true);

    // With this window as the context object, the connection ends when the window is destroyed, so
    // the captured pointer isn't used after that.
    connect(txt_button, &QPushButton::clicked, this,
            [this] { export_txt_(instructions_content()); });
    connect(pdf_button, &QPushButton::clicked, this,
            [this] { export_pdf_(instructions_content()); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
}

// Lines wrapped only for display add no breaks here. One line feed is appended whatever the text
// ends with, so "a" becomes "a\n" and "a\n" becomes "a\n\n".
QString InstructionsWindow::instructions_content() const {
    return instructions_text->toPlainText() + QLatin1Char('\n');
}

}  // namespace vedrikon
