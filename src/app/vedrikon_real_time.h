#pragma once

#include <QMainWindow>

#include "app/message_box_prompter.h"
#include "control/controller.h"
#include "seams/operator_ui.h"

namespace vedrikon {

class LeftPanel;
class ResultsPanel;

// The main window: the left panel of sections and the results panel beside it. It is the
// reporter and view the controller's operations talk to (each call goes to the panel
// that shows it); questions go to message boxes, or to the prompter given.
class VedrikonRealTime : public QMainWindow, public Reporter, public View {
    Q_OBJECT

  public:
    // Runs the start-up sequence. Throws when a working folder cannot be created, before
    // the window is shown. Questions go to `prompter` when one is given (scripted answers
    // in tests), to message boxes over this window otherwise.
    VedrikonRealTime(SerialFacility& serial, const Clock& clock,
                     const SystemClockState& clock_state, Prompter* prompter = nullptr,
                     QWidget* parent = nullptr);
    ~VedrikonRealTime() override;

    // Reporter
    void add_result(const QString& message) override;
    void set_status(const QString& message, StatusColor color) override;
    void start_progress() override;
    void stop_progress() override;

    // View
    void set_port_lines(const QStringList& lines) override;
    void set_ports_count(int count) override;
    void set_port_choices(const QStringList& ports) override;
    void set_discovered_text(const QString& text) override;
    void set_assignments_text(const QString& text) override;
    void show_statistics(const Statistics& figures) override;
    void set_single_device_info(const QString& text, StatusColor color) override;

    // Results log
    void clear_results();
    void copy_results();
    void copy_selected_text();
    QString results_content() const;  // every line plus one line break

    Controller& controller() { return controller_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void create_interface();

    MessageBoxPrompter message_boxes_{this};
    Controller controller_;
    LeftPanel* left_panel_ = nullptr;
    ResultsPanel* results_panel_ = nullptr;
};

}  // namespace vedrikon
