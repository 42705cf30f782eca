/*
 * Puts the operator's questions on screen as modal Qt dialogs over `parent_`. Each call returns
 * only after the dialog is closed, so the answer reaches the caller as a plain return value.
 */
#include "app/message_box_prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vedrikon {

void MessageBoxPrompter::show_info(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text);
}

void MessageBoxPrompter::show_warning(const QString& title, const QString& text) {
    QMessageBox::warning(parent_, title, text);
}

void MessageBoxPrompter::show_error(const QString& title, const QString& text) {
    QMessageBox::critical(parent_, title, text);
}

// Yes is the default button, so Enter confirms. Escape counts as No and gives false.
bool MessageBoxPrompter::ask_yes_no(const QString& title, const QString& text) {
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool MessageBoxPrompter::ask_ok_cancel(const QString& title, const QString& text) {
    return QMessageBox::question(parent_, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QString MessageBoxPrompter::ask_save_file_name(const SaveFileRequest& request) {
    QFileDialog dialog(parent_, request.title, request.initial_dir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Applies only to a name typed without a suffix.
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setNameFilters(request.filters);
    dialog.selectFile(request.initial_name);
    // Cancelling gives an empty string, which callers must take as "no file chosen".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace vedrikon
