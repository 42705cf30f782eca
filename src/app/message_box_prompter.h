#pragma once

#include "seams/operator_ui.h"

class QWidget;

namespace vedrikon {

// The operator's questions as Qt message boxes and the save dialog, over `parent`.
class MessageBoxPrompter final : public Prompter {
  public:
    explicit MessageBoxPrompter(QWidget* parent) : parent_(parent) {}

    void show_info(const QString& title, const QString& text) override;
    void show_warning(const QString& title, const QString& text) override;
    void show_error(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    bool ask_ok_cancel(const QString& title, const QString& text) override;
    QString ask_save_file_name(const SaveFileRequest& request) override;

  private:
    QWidget* parent_;
};

}  // namespace vedrikon
