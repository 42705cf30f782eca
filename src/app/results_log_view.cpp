/*
 * Moves text through `pending_` into the document: `append` queues it and `flush` inserts the
 * whole queue at once.
 */
#include "app/results_log_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace vedrikon {

ResultsLogView::ResultsLogView(QPlainTextEdit* edit, QObject* parent)
    : QObject(parent), edit_(edit) {}

void ResultsLogView::append(const QString& entry) {
    pending_ += entry;
    // Three appends in one turn start one timer, not three.
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void ResultsLogView::flush() {
    // Reset before the empty check: after an early flush the timer finds nothing, yet later
    // appends must schedule again.
    flush_scheduled_ = false;
    if (pending_.isEmpty()) return;
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pending_);
    pending_.clear();
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

QString ResultsLogView::plain_text() const {
    return edit_->toPlainText() + pending_;
}

void ResultsLogView::clear() {
    pending_.clear();
    edit_->clear();
}

}  // namespace vedrikon
