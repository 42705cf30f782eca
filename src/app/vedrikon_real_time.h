#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/ui_sleeper.h"
#include "model/app_context.h"
#include "model/app_state.h"
#include "seams/operator_ui.h"
#include "seams/posting_ui.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "workflows/workers.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vedrikon {

class ResultsLogView;

// The application: the main window, its widgets, the state, and the wiring from buttons
// to operations. Slots only gather widget values and call the operations; the window is
// also the reporter, prompter and view those operations talk to.
class VedrikonRealTime : public QMainWindow, public Reporter, public Prompter, public View {
    Q_OBJECT

  public:
    // Runs the start-up sequence. Throws when a working folder cannot be created, before
    // the window is shown.
    VedrikonRealTime(SerialFacility& serial, const Clock& clock,
                     const SystemClockState& clock_state, QWidget* parent = nullptr);
    ~VedrikonRealTime() override;

    // Reporter
    void add_result(const QString& message) override;
    void set_status(const QString& message, const QString& color) override;
    void start_progress() override;
    void stop_progress() override;

    // Prompter
    void show_info(const QString& title, const QString& text) override;
    void show_warning(const QString& title, const QString& text) override;
    void show_error(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    bool ask_ok_cancel(const QString& title, const QString& text) override;
    QString ask_save_file_name(const SaveFileRequest& request) override;

    // View
    void set_port_lines(const QStringList& lines) override;
    void set_ports_count(int count) override;
    void set_port_choices(const QStringList& ports) override;
    void set_discovered_text(const QString& text) override;
    void set_assignments_text(const QString& text) override;
    void set_stats_text(const QString& text) override;
    void set_single_device_info(const QString& text, const QString& color) override;

    // Results log
    void clear_results();
    void copy_results();
    void copy_selected_text();
    void select_all_text();
    QString results_content() const;  // every line plus one line break

    AppState& state() { return state_; }
    const AppContext& context() const { return context_; }
    // Questions go to this prompter instead of message boxes (scripted answers in tests).
    void set_prompter(Prompter* prompter) { prompter_override_ = prompter; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Start-up, in the order the constructor runs them.
    void register_cyrillic_font();
    void load_config();
    void setup_database();
    void create_interface();
    void show_welcome_message();
    void update_time_display();

    // Window sections.
    QWidget* create_left_panel();
    QWidget* create_right_panel();
    QWidget* create_info_section();
    QWidget* create_clock_section();
    QWidget* create_ports_section();
    QWidget* create_discovered_section();
    QWidget* create_assignments_section();
    QWidget* create_control_section();
    QWidget* create_manual_section();
    QWidget* create_single_sync_section();
    QWidget* create_statistics_section();
    void create_context_menu();
    QPushButton* make_button(const QString& text, int width_chars, const QString& object_name,
                             void (VedrikonRealTime::*operation)());

    // Runs one operator operation on the UI thread: it blocks operator input until it
    // returns, and a close request that came meanwhile is answered afterwards.
    void run_operation(const std::function<void()>& operation);
    bool on_closing();
    // Ends the workers for good: wakes them and waits until they have unwound.
    void end_workers();

    // Operations behind the buttons (each defined beside the subsystem it drives).
    void scan_ports();
    void fix_com_names();
    void diagnose_ports();
    void auto_discover_devices();
    void update_discovered_display();
    void update_assignments_display();
    void distribute_devices();
    void set_manual_assignment();
    void clear_all_assignments();
    void sync_single_device_ui();
    void start_sync_all();
    void update_all_devices_time();
    void test_connections();
    void update_database();
    void load_statistics();
    void open_settings();
    void show_instructions();
    void export_results();
    void export_results_pdf();

    AppState state_;
    SerialFacility& serial_;
    const Clock& clock_;
    const SystemClockState& clock_state_;
    UiSleeper ui_sleeper_;
    ConfigFile config_file_;
    DeviceDatabase database_;
    AppContext context_;
    std::shared_ptr<UiGate> ui_gate_;
    Workers workers_{context_, ui_gate_};  // single sync and sync all
    Prompter* prompter_override_ = nullptr;
    int busy_depth_ = 0;
    bool close_pending_ = false;
    bool closing_ = false;

    QLabel* time_label = nullptr;
    QLabel* unix_label = nullptr;
    QListWidget* ports_listbox = nullptr;
    QLabel* ports_count_label = nullptr;
    QPlainTextEdit* discovered_text = nullptr;
    QPlainTextEdit* assignments_text = nullptr;
    QComboBox* manual_device_combo = nullptr;
    QComboBox* manual_port_combo = nullptr;
    QComboBox* device_id_combo = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* sync_button = nullptr;
    QLabel* single_device_info = nullptr;
    QLabel* stats_label = nullptr;
    QPlainTextEdit* results_text = nullptr;
    ResultsLogView* results_log_ = nullptr;
    QMenu* context_menu = nullptr;
    QLabel* status_label = nullptr;
    QProgressBar* progress = nullptr;
    QTimer* clock_timer = nullptr;
};

}  // namespace vedrikon
