#pragma once

#include <QWidget>

#include "seams/operator_ui.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;

namespace vedrikon {

class Controller;
class ResultsLogView;

// The right side of the window: the results log with its buttons and context menu, the
// status line and the progress indicator. It is the reporter operations write to.
class ResultsPanel final : public QWidget, public Reporter {
    Q_OBJECT

  public:
    explicit ResultsPanel(Controller& controller, QWidget* parent = nullptr);

    void add_result(const QString& message) override;
    void set_status(const QString& message, StatusColor color) override;
    void start_progress() override;
    void stop_progress() override;

    void clear_results();
    void copy_results();
    void copy_selected_text();
    void select_all_text();
    QString results_content() const;  // every line plus one line break

  private:
    QWidget* create_results_section();
    QLayout* create_status_row();
    void create_context_menu();

    Controller& controller_;
    QPlainTextEdit* results_text = nullptr;
    ResultsLogView* results_log_ = nullptr;
    QMenu* context_menu = nullptr;
    QLabel* status_label = nullptr;
    QProgressBar* progress = nullptr;
};

}  // namespace vedrikon
