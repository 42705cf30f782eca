/*
 * Compares the built-in manual with a fixture file character by character, then drives the window
 * that shows it through its widgets and buttons. The window does no exporting itself: it hands its
 * text to two callbacks given at construction, which the fixture replaces with lists that record
 * each call. What it shows and exports is the manual plus one more line break.
 */
#include "dialogs/instructions_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "reports/manual_text.h"

namespace vedrikon {
namespace {

// Opened without text mode, so line endings are compared as stored in the file and not converted
// on Windows.
QString fixture_manual() {
    QFile file(QStringLiteral(VEDRIKON_TEST_FIXTURES "/reports/manual.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(ManualText, IsExactToTheCharacter) {
    const QString manual = manual_text();
    EXPECT_EQ(manual, fixture_manual());
    const QStringList lines = manual.split('\n');
    EXPECT_EQ(lines.first(), "");  // opens with a line break
    EXPECT_EQ(lines.last(), "");   // ends with one after the last rule
    EXPECT_TRUE(
        lines.contains("Този инструмент синхронизира времето на 13 RFID устройства "
                       "(Arduino) с реалното "));
    EXPECT_TRUE(lines.contains(QString(24, ' ') + "ПРИЯТНА РАБОТА! 🎯"));
    // Counts lines made of exactly 80 equal signs; a rule one character shorter would not be
    // counted.
    EXPECT_EQ(lines.count(QString(80, '=')), 7);
    EXPECT_TRUE(lines.contains(QString(21, '-')));
}

class InstructionsWindowTest : public ::testing::Test {
  protected:
    // The callbacks write to lists declared after the window, so they may run only once the
    // fixture is complete, as they do on a click.
    InstructionsWindow window{[this](const QString& text) { txt_exports << text; },
                              [this](const QString& text) { pdf_exports << text; }};
    QStringList txt_exports;
    QStringList pdf_exports;
};

TEST_F(InstructionsWindowTest, ShowsTheManualReadOnly) {
    window.show();
    EXPECT_EQ(window.windowTitle(), "📖 Инструкции за работа с Ведрикон");
    EXPECT_EQ(window.size(), QSize(850, 700));
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    auto* text = window.findChild<QPlainTextEdit*>("instructions_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(window.instructions_content(), manual_text() + '\n');

    // Typing and pasting change nothing.
    text->setFocus();
    // Sent straight to the text box and handled before sendEvent returns, so the check needs no
    // event loop.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(text, &press);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(text, &paste);
    EXPECT_EQ(window.instructions_content(), manual_text() + '\n');
}

// The manual shows at least thirty lines at once: in the window as it opens, and however
// far the operator shrinks it.
TEST_F(InstructionsWindowTest, ShowsAtLeastThirtyLinesOfTheManualAtOnce) {
    window.show();
    auto* text = window.findChild<QPlainTextEdit*>("instructions_text");
    // A margin of 15 pixels above and below the text, which takes room from the lines.
    const int inner_margins = 2 * 15;
    // At a height of 200, thirty lines would have under 6 pixels each, so the second size can pass
    // only if the window refuses to become that small.
    for (const QSize size : {QSize(850, 700), QSize(850, 200)}) {
        window.resize(size);
        // The layout has to settle before the viewport's height is measured.
        QCoreApplication::processEvents();
        const int lines_shown =
            (text->viewport()->height() - inner_margins) / text->fontMetrics().lineSpacing();
        EXPECT_GE(lines_shown, 30) << size.height();
    }
}

// The TXT button is pressed again after the PDF one, which shows that an export neither closes the
// window nor uses up its text.
TEST_F(InstructionsWindowTest, ExportButtonsHandOverTheWholeContentAndStayOpen) {
    window.show();
    window.findChild<QPushButton*>("export_instructions_txt")->click();
    window.findChild<QPushButton*>("export_instructions_pdf")->click();
    window.findChild<QPushButton*>("export_instructions_txt")->click();
    EXPECT_EQ(txt_exports, QStringList({manual_text() + '\n', manual_text() + '\n'}));
    EXPECT_EQ(pdf_exports, QStringList({manual_text() + '\n'}));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(InstructionsWindowTest, CloseButtonClosesTheWindow) {
    window.show();
    window.findChild<QPushButton*>("close_instructions")->click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace vedrikon
