#include "control/controller.h"

#include <QCursor>
#include <QGuiApplication>
#include <cstdlib>
#include <exception>

#include "control/input_drop.h"
#include "model/clock_status_text.h"
#include "model/welcome_text.h"
#include "model/working_folders.h"
#include "reports/export_file.h"
#include "reports/font_registration.h"
#include "reports/instructions_export.h"
#include "reports/results_export.h"
#include "seams/console.h"
#include "workflows/assignments.h"
#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"
#include "workflows/single_sync.h"
#include "workflows/sync_all.h"

namespace vedrikon {

Controller::Controller(SerialFacility& serial, const Clock& clock,
                       const SystemClockState& clock_state, Reporter& reporter, View& view,
                       Prompter& prompter)
    : clock_(clock),
      prompter_(prompter),
      config_file_(state_, clock_, ui_sleeper_),
      database_(state_, clock_),
      context_{state_, reporter,    view,   prompter_,    ui_sleeper_,
               clock_, clock_state, serial, config_file_, database_},
      ui_gate_(std::make_shared<UiGate>(this)) {
    // The default base year in the zone of the clock the program runs on.
    if (const auto base = TimeBase::for_year(TimeBase::default_year, clock_))
        state_.set_time_base(*base);
}

Controller::~Controller() {
    // After shut_down the workers have already ended, so there is nothing left to wait for.
    if (shut_down_) return;
    stop_work();
    // Each round waits up to one second and the empty body simply tries again, so the members are
    // not destroyed while a worker is still running.
    while (!workers_.shutdown(std::chrono::seconds(1))) {
    }
}

// ---- Start-up -----------------------------------------------------------------------------

void Controller::start_up() {
    register_cyrillic_font();
    // An exception here leaves start_up at once, so no later step runs without its folders.
    create_directories();
    config_file_.remove_interrupted_saves();
    remove_interrupted_exports();
    config_file_.load_config();
    database_.setup_database(prompter_);
}

void Controller::register_cyrillic_font() {
    const FontRegistration outcome =
        vedrikon::register_cyrillic_font(font_search_paths(current_os_name()));
    console_out(outcome.console_line);
    // Kept in the state because the outcome is known only here.
    state_.cyrillic_font_registered = outcome.registered;
}

void Controller::remove_interrupted_exports() {
    QStringList failures;
    for (const QString& folder : program_export_folders())
        failures << vedrikon::remove_interrupted_exports(folder, clock_.now());
    if (!failures.isEmpty())
        console_out(QStringLiteral("⚠️ Остатък от прекъснат експорт не може да бъде изтрит: ") +
                    failures.join(QStringLiteral(", ")));
}

void Controller::greet() {
    scan_ports();
    for (const QString& line : welcome_message_lines()) context_.reporter.add_result(line);
    report_clock_status(context_.reporter, context_.clock_state);
    // What the console said at start about the configuration, for the operator who has no
    // console (Windows, or started from the menu).
    for (const QString& line : config_file_.take_notices()) context_.reporter.add_result(line);
    if (const auto damage = database_.damage_line()) context_.reporter.add_result(*damage);
    report_refused_settings();
    load_statistics();
}

// Values of the configuration file the program does not use, said where the operator
// looks; the console is not seen when the program is started from a menu.
void Controller::report_refused_settings() {
    // The settings are copied out first, so the reporter is called after the read has finished and
    // not inside it.
    const Settings settings =
        state_.shared.read([](const SharedState& s) { return s.config.settings(); });
    if (const auto line = refused_baud_rate_line(settings)) context_.reporter.add_result(*line);
}

// ---- Runner and shutdown ------------------------------------------------------------------

void Controller::run_operation(const std::function<void()>& operation) {
    const bool outermost = busy_depth_ == 0;
    ++busy_depth_;
    if (outermost) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        operation();
    } catch (const std::exception& error) {
        prompter_.show_error(QStringLiteral("Грешка"), QString::fromUtf8(error.what()));
    }
    if (outermost) {
        // Still busy: a close request among what is pending is remembered, not asked.
        drop_pending_input();
        QGuiApplication::restoreOverrideCursor();
    }
    --busy_depth_;
    if (busy_depth_ == 0 && close_pending_) {
        close_pending_ = false;
        // Queued: the operation's caller (a button's click) unwinds before the question.
        QMetaObject::invokeMethod(this, &Controller::close_request_due, Qt::QueuedConnection);
    }
}

bool Controller::answer_close_request() {
    // The operator has already confirmed, so a repeated close event is accepted without asking
    // again.
    if (shut_down_) return true;
    if (busy_depth_ > 0) {
        // An operation is waiting inside the event loop; answer when it has returned.
        close_pending_ = true;
        return false;
    }
    // Counts the question itself as busy, so a second close request while it is open gets false
    // instead of a second question.
    ++busy_depth_;
    const bool confirmed = prompter_.ask_ok_cancel(
        QStringLiteral("Изход"), QStringLiteral("Наистина ли искате да излезете?"));
    --busy_depth_;
    if (confirmed) shut_down();
    return confirmed;
}

void Controller::stop_work() {
    // From here on nothing a worker does reaches the window: the gate drops its posts,
    // and sleeping workers wake and unwind.
    ui_gate_->close();
    // The synchronise-all loop is told to stop before the workers are woken, so a woken worker
    // already finds the flag set.
    state_.sync_stopped = true;
    workers_.request_shutdown();
}

void Controller::shut_down() {
    if (shut_down_) return;
    stop_work();
    // Closed under the database lock, after any row being written at this moment and
    // after the outcomes kept while the database refused writes (the console names those
    // that still could not be written).
    database_.close();
    // Set before the wait, so from here on another shut_down call returns at once.
    shut_down_ = true;
    if (!workers_.shutdown(std::chrono::seconds(5))) {
        console_err(
            QStringLiteral("⚠️ Фонова операция не приключи навреме; "
                           "изход."));
        // Skips destructors and exit handlers, which could free objects the remaining worker still
        // uses. The process reports exit code 0.
        std::_Exit(0);
    }
}

// ---- Operations ---------------------------------------------------------------------------

void Controller::scan_ports() {
    PortCatalogue(context_).scan_ports();
}

void Controller::fix_com_names() {
    PortCatalogue(context_).fix_com_names();
}

void Controller::diagnose_ports() {
    PortCatalogue(context_).diagnose_ports();
}

void Controller::auto_discover_devices() {
    // The callback refreshes the assignments first and the statistics second; it captures this, so
    // the controller must be alive whenever it runs.
    DeviceIdentification(context_).auto_discover_devices([this] {
        update_assignments_display();
        load_statistics();
    });
}

void Controller::update_discovered_display() {
    DeviceIdentification(context_).update_discovered_display();
}

void Controller::update_assignments_display() {
    // Without the qualifier the name would resolve to this member, which takes no argument, and
    // the call would not compile. The same holds for the other forwarding calls written this way.
    vedrikon::update_assignments_display(context_);
}

void Controller::distribute_devices() {
    vedrikon::distribute_devices(context_);
}

void Controller::set_manual_assignment(const QString& device_text, const QString& com_port) {
    vedrikon::set_manual_assignment(context_, device_text, com_port);
}

void Controller::clear_all_assignments() {
    vedrikon::clear_all_assignments(context_);
}

void Controller::sync_single_device(int device_id, const QString& com_port) {
    vedrikon::sync_single_device_ui(context_, device_id, com_port, workers_);
}

void Controller::start_sync_all(const std::function<void()>& clear_results) {
    vedrikon::start_sync_all(context_, clear_results, workers_);
}

void Controller::update_all_devices_time() {
    vedrikon::update_all_devices_time(context_);
}

void Controller::test_connections() {
    vedrikon::test_connections(context_);
}

void Controller::update_database() {
    database_.update_database(context_.reporter, context_.view);
}

void Controller::load_statistics() {
    refresh_statistics(database_, context_.view);
}

bool Controller::save_config() {
    return config_file_.save_config();
}

void Controller::export_results(const std::function<QString()>& log_content) {
    // The log is passed as a function, so its text is fetched when the export calls it and not
    // before.
    vedrikon::export_results(state_, prompter_, clock_, log_content);
}

void Controller::export_results_pdf(const std::function<QString()>& log_content) {
    vedrikon::export_results_pdf(state_, prompter_, clock_, log_content);
}

void Controller::export_instructions_txt(const QString& instructions_text) {
    vedrikon::export_instructions_txt(state_, prompter_, clock_, instructions_text);
}

void Controller::export_instructions_pdf(const QString& instructions_text) {
    vedrikon::export_instructions_pdf(state_, prompter_, clock_, instructions_text);
}

}  // namespace vedrikon
