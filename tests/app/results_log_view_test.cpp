/*
 * Checks that the log view gathers appended text and shows it in the edit on the next turn of the
 * event loop, or at once on flush. The tests compare two readings: what the widget displays, and
 * what the log says it holds, pending text included. Running processEvents stands for that turn.
 */
#include "app/results_log_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace vedrikon {
namespace {

class ResultsLogViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        edit.resize(300, 120);
        edit.show();
    }
    QPlainTextEdit edit;
    // Declared after edit because it holds the edit's address; members are destroyed in reverse,
    // so the log goes before the widget.
    ResultsLogView log{&edit};
};

TEST_F(ResultsLogViewTest, BurstIsShownTogetherOnTheNextTurnInOrderAndScrolledToTheEnd) {
    for (int i = 0; i < 200; ++i) log.append(QStringLiteral("[t] line %1\n").arg(i));
    EXPECT_TRUE(edit.toPlainText().isEmpty()) << "a burst waits for the event loop";
    EXPECT_TRUE(log.plain_text().startsWith("[t] line 0\n[t] line 1\n"));

    QCoreApplication::processEvents();
    const QString shown = edit.toPlainText();
    EXPECT_EQ(shown, log.plain_text());
    EXPECT_TRUE(shown.startsWith("[t] line 0\n"));
    EXPECT_TRUE(shown.endsWith("[t] line 199\n"));
    EXPECT_EQ(edit.blockCount(), 201);  // 200 lines and the empty one after the last break
    EXPECT_EQ(edit.verticalScrollBar()->value(), edit.verticalScrollBar()->maximum());
    // Without a scroll range the check above would pass trivially as 0 equal to 0.
    EXPECT_GT(edit.verticalScrollBar()->maximum(), 0);
}

TEST_F(ResultsLogViewTest, ContentCountsEntriesNotYetShownAfterThoseShown) {
    log.append("a\n");
    log.flush();
    log.append("b\n");
    EXPECT_EQ(edit.toPlainText(), "a\n");
    EXPECT_EQ(log.plain_text(), "a\nb\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), "a\nb\n");
}

TEST_F(ResultsLogViewTest, ClearDropsEntriesNotYetShown) {
    log.append("a\n");
    log.flush();
    log.append("b\n");
    log.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), "");
    EXPECT_EQ(log.plain_text(), "");
    // Clearing with an entry pending must not stop later appends from being shown.
    log.append("c\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), "c\n");
}

}  // namespace
}  // namespace vedrikon
