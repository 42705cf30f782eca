#include "dialogs/text_box_lines.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QRectF>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace vedrikon {
namespace {

// Whatever font a family resolves to here, at the sizes the window uses and larger, the
// box holds its lines whole, with nothing to scroll, and no more: plain lines and lines
// with emoji, which come from a fallback font. The families are those the window asks for
// and those Debian's font packages give them (Nimbus Mono PS is "Courier" where the URW
// fonts are installed: its glyphs reach past its line spacing).
TEST(TextBoxLines, TheLinesFitWholeWhateverTheFont) {
    QStringList families{"Courier", "Arial", "DejaVu Sans Mono", "Noto Color Emoji"};
    for (const QString& family : QFontDatabase::families()) {
        // Each foundry's: the Type 1 and the OpenType Nimbus Mono PS differ in their metrics.
        if (family.startsWith("Nimbus Mono PS") || family == "Symbola") families << family;
    }
    const QString samples[] = {QStringLiteral("COM%1 → Старт (13)"),
                               QStringLiteral("⚠️ Финал (15) → COM%1 (ID:15) ✓")};
    for (const QString& family : families) {
        for (const int point_size : {8, 11, 17}) {
            for (const QString& sample : samples) {
                for (const int lines : {2, 5}) {
                    QFont font(family, point_size);
                    font.setStyleHint(QFont::Monospace);
                    QPlainTextEdit box;
                    box.setFont(font);
                    box.setLineWrapMode(QPlainTextEdit::NoWrap);
                    // Wide lines scroll sideways; the height is what is tested here.
                    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    set_height_in_lines(&box, lines, sample.arg(10));
                    QStringList text;
                    for (int line = 1; line <= lines; ++line) text << sample.arg(line);
                    box.setPlainText(text.join('\n'));
                    box.show();
                    QCoreApplication::processEvents();

                    const QFontMetrics metrics(box.font());
                    SCOPED_TRACE(QStringLiteral("%1 (%2) %3 pt, %4 lines of \"%5\"")
                                     .arg(family, QFontInfo(box.font()).family())
                                     .arg(point_size)
                                     .arg(lines)
                                     .arg(sample)
                                     .toStdString());
                    EXPECT_EQ(box.verticalScrollBar()->maximum(), 0) << "the box can be scrolled";
                    // The first and the last line are in sight, top to bottom (a long line
                    // runs past the right edge).
                    const QRect viewport = box.viewport()->rect();
                    const auto in_sight = [&](const QTextCursor& cursor) {
                        const QRect place = box.cursorRect(cursor);
                        return place.top() >= viewport.top() && place.bottom() <= viewport.bottom();
                    };
                    QTextCursor last(box.document()->findBlockByNumber(lines - 1));
                    EXPECT_TRUE(in_sight(last));
                    last.movePosition(QTextCursor::EndOfBlock);
                    EXPECT_TRUE(in_sight(last));
                    EXPECT_TRUE(in_sight(QTextCursor(box.document())));
                    // No room for one more: the box is as tall as its lines, not taller.
                    const QRectF last_line =
                        box.document()->findBlockByNumber(lines - 1).layout()->boundingRect();
                    EXPECT_LT(viewport.height(), (lines + 1) * last_line.height());
                }
            }
        }
    }
}

}  // namespace
}  // namespace vedrikon
