#pragma once

#include "seams/operator_ui.h"

namespace vedrikon {

// The questions of operations, asked through the window's prompter. An operation shows
// the wait cursor; while one of its questions is open the cursor is the normal one again,
// and input the operator made before the question appeared is dropped first, so that an
// impatient Enter or click does not answer a question not yet read.
class OperationPrompter final : public Prompter {
  public:
    explicit OperationPrompter(Prompter& asks) : asks_(asks) {}

    void show_info(const QString& title, const QString& text) override;
    void show_warning(const QString& title, const QString& text) override;
    void show_error(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    bool ask_ok_cancel(const QString& title, const QString& text) override;
    QString ask_save_file_name(const SaveFileRequest& request) override;

  private:
    Prompter& asks_;
};

}  // namespace vedrikon
