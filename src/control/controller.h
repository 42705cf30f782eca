#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "control/operation_prompter.h"
#include "control/ui_sleeper.h"
#include "model/app_context.h"
#include "model/app_state.h"
#include "seams/operator_ui.h"
#include "seams/posting_ui.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "workflows/workers.h"

namespace vedrikon {

// Everything of the application that is not a widget: the state, the two stores, the
// context operations work with, the workers and the gate their posts go through, the
// start-up steps, the operation runner and the shutdown. The window builds the widgets,
// is the reporter and view given here, and calls the operations below from its buttons
// through run_operation. Lives on the UI thread; every method is called there.
class Controller final : public QObject {
    Q_OBJECT

  public:
    // Builds the objects only; nothing is read or written before start_up.
    Controller(SerialFacility& serial, const Clock& clock, const SystemClockState& clock_state,
               Reporter& reporter, View& view, Prompter& prompter);
    // Without shut_down before, still leaves no worker behind: the gate closes and the
    // destructor waits until every worker has unwound (they wake from their sleeps at
    // once), however long that takes. It never ends the process.
    ~Controller() override;

    // The steps before the window builds its widgets, in this order: the Cyrillic PDF
    // font, the working folders, what interrupted saves left beside the configuration
    // file and interrupted exports left in exports/ and instructions/, the configuration
    // file, the database.
    // Throws when a working folder cannot be created.
    void start_up();
    // The steps once the window is shown: the first port scan, then the welcome lines,
    // whether the computer's clock can be trusted, what the operator must know of the
    // configuration file as found at start (and of its values that are not used), and the
    // statistics line.
    void greet();

    // Runs one operator operation under the wait cursor. Operator input made while it runs
    // is dropped (the UI sleeper drops it during waits, the rest when it returns), except
    // in the questions it asks; an exception it lets out is shown in an error box; a
    // close request that came meanwhile is answered afterwards, through close_request_due.
    void run_operation(const std::function<void()>& operation);

    // The window's close request: true when the window may close now. During an
    // operation the request is remembered and false returned; otherwise the exit
    // question is asked and, on OK, shut_down runs.
    bool answer_close_request();

    // Ends the application's work for good, in this order: the gate drops every later
    // post, the synchronise-all loop is told to stop, sleeping workers wake and unwind,
    // the database connection is closed (after any row being written), and the workers
    // are awaited. A worker is only ever briefly outside a sleep; one that has not ended
    // after five seconds is stuck in the operating system, and then this call ENDS THE
    // PROCESS (std::_Exit) rather than hang or free what the worker still uses.
    void shut_down();

    // Operations behind the buttons.
    void scan_ports();
    void fix_com_names();
    void diagnose_ports();
    void auto_discover_devices();
    void update_discovered_display();
    void update_assignments_display();
    void distribute_devices();
    void set_manual_assignment(const QString& device_text, const QString& com_port);
    void clear_all_assignments();
    void sync_single_device(int device_id, const QString& com_port);
    void start_sync_all(const std::function<void()>& clear_results);
    void update_all_devices_time();
    void test_connections();
    void update_database();
    void load_statistics();
    bool save_config();
    void export_results(const std::function<QString()>& log_content);
    void export_results_pdf(const std::function<QString()>& log_content);
    void export_instructions_txt(const QString& instructions_text);
    void export_instructions_pdf(const QString& instructions_text);

    AppState& state() { return state_; }
    const Clock& clock() const { return clock_; }
    Prompter& prompter() { return prompter_; }

  Q_SIGNALS:
    // A close request came during an operation, which has now returned: ask again.
    void close_request_due();

  private:
    void register_cyrillic_font();
    void report_refused_settings();
    void remove_interrupted_exports();
    void stop_work();

    AppState state_;
    const Clock& clock_;
    OperationPrompter prompter_;
    UiSleeper ui_sleeper_;
    ConfigFile config_file_;
    DeviceDatabase database_;
    AppContext context_;
    std::shared_ptr<UiGate> ui_gate_;
    Workers workers_{context_, ui_gate_};  // single sync and sync all
    int busy_depth_ = 0;
    bool close_pending_ = false;
    bool shut_down_ = false;
};

}  // namespace vedrikon
