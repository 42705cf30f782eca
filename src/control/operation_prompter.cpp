/*
 * Forwards each question to the wrapped prompter inside a scope object that prepares for it and
 * restores the cursor afterwards. The scope acts only when an override cursor is set, which it
 * takes as the sign of a running operation. Without one the question is simply passed on.
 */
#include "control/operation_prompter.h"

#include <QCursor>
#include <QGuiApplication>

#include "control/input_drop.h"

namespace vedrikon {
namespace {

// For the life of a question: the input that waited dropped, the wait cursor lifted (and
// put back after).
class QuestionOpen {
  public:
    QuestionOpen() : busy_(QGuiApplication::overrideCursor() != nullptr) {
        if (!busy_) return;
        // Done before the question opens, since input still queued would otherwise be delivered
        // while it is shown.
        drop_pending_input();
        QGuiApplication::restoreOverrideCursor();
    }
    ~QuestionOpen() {
        // Pushes back the one level popped in the constructor, so whoever set the wait cursor
        // still finds an entry to restore.
        if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QuestionOpen(const QuestionOpen&) = delete;
    QuestionOpen& operator=(const QuestionOpen&) = delete;

  private:
    bool busy_;
};

}  // namespace

void OperationPrompter::show_info(const QString& title, const QString& text) {
    const QuestionOpen open;
    asks_.show_info(title, text);
}

void OperationPrompter::show_warning(const QString& title, const QString& text) {
    const QuestionOpen open;
    asks_.show_warning(title, text);
}

void OperationPrompter::show_error(const QString& title, const QString& text) {
    const QuestionOpen open;
    asks_.show_error(title, text);
}

bool OperationPrompter::ask_yes_no(const QString& title, const QString& text) {
    const QuestionOpen open;
    return asks_.ask_yes_no(title, text);
}

bool OperationPrompter::ask_ok_cancel(const QString& title, const QString& text) {
    const QuestionOpen open;
    return asks_.ask_ok_cancel(title, text);
}

QString OperationPrompter::ask_save_file_name(const SaveFileRequest& request) {
    const QuestionOpen open;
    return asks_.ask_save_file_name(request);
}

}  // namespace vedrikon
