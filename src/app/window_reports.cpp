// The main window's side of the dialogs and the exports.
#include "app/vedrikon_real_time.h"
#include "dialogs/instructions_window.h"
#include "dialogs/settings_dialog.h"
#include "reports/font_registration.h"
#include "reports/instructions_export.h"
#include "reports/results_export.h"
#include "seams/console.h"

namespace vedrikon {

void VedrikonRealTime::register_cyrillic_font() {
    const FontRegistration outcome =
        vedrikon::register_cyrillic_font(font_search_paths(current_os_name()));
    console_out(outcome.console_line);
    state_.cyrillic_font_registered = outcome.registered;
}

void VedrikonRealTime::open_settings() {
    // The dialog asks its questions through the window, so a scripted prompter answers
    // them in tests just as it answers the window's own.
    auto* dialog = new SettingsDialog(
        state_, *this, [this] { return config_file_.save_config(); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void VedrikonRealTime::show_instructions() {
    auto export_with =
        [this](void (*operation)(const AppState&, Prompter&, const Clock&, const QString&)) {
            return [this, operation](const QString& text) {
                run_operation([&] { operation(state_, *this, clock_, text); });
            };
        };
    auto* window = new InstructionsWindow(export_with(&vedrikon::export_instructions_txt),
                                          export_with(&vedrikon::export_instructions_pdf), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    window->setFocus();
}

void VedrikonRealTime::export_results() {
    vedrikon::export_results(state_, *this, clock_, [this] { return results_content(); });
}

void VedrikonRealTime::export_results_pdf() {
    vedrikon::export_results_pdf(state_, *this, clock_, [this] { return results_content(); });
}

}  // namespace vedrikon
