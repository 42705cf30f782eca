#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "model/app_state.h"
#include "model/time_base.h"
#include "seams/operator_ui.h"

namespace vedrikon {

// The four fields of the settings dialog, as typed.
struct SettingsFields {
    QString baud_rate;
    QString timeout;
    QString retry_count;
    QString base_year;
};

// What the dialog shows when it opens: the configured values (each with its own
// fall-back) and the first stored station IDs.
struct SettingsView {
    SettingsFields fields;
    QString stored_ids;
};
SettingsView read_settings(const AppState& state);

// The first five entries of actual_device_ids, one line "{port} → {name}" each, with no
// line break after the last; IDs outside the roster as "ID:{id}".
QString stored_ids_text(const OrderedMap<QString, int>& actual_device_ids);

// Values that passed every check, ready to apply.
struct CheckedSettings {
    int baud_rate = 9600;
    int timeout = 5;
    int retry_count = 3;
    TimeBase time_base;
};

// Either checked values or the operator's message naming the first field that failed.
struct SettingsCheck {
    std::optional<CheckedSettings> values;
    QString error;
};
// Checks all four fields before anything is applied: whole numbers (decimal digits,
// optional sign, surrounding white space), a baud rate real adapters offer
// (usable_baud_rate), a retry count of at least 1, a base year
// whose 1 January local midnight can be computed (in the clock's zone).
SettingsCheck check_settings(const SettingsFields& fields, const Clock& clock);

// Whole number as the dialog accepts it, or nothing.
std::optional<int> parse_whole_number(const QString& text);

// Writes the configuration file; true when it was written.
using ConfigSaver = std::function<bool()>;

// "Запази": checks, applies (config, max_retries and the time base under the state lock),
// writes the file, closes the dialog and then tells the operator. A refused field keeps
// the dialog open with an error box; nothing is applied or written then.
void save_settings(AppState& state, Prompter& prompter, const Clock& clock,
                   const ConfigSaver& save_config, const SettingsFields& fields,
                   const std::function<void()>& close_dialog);

// "🗑️ Изчисти ID-тата": asks; on Yes empties actual_device_ids (in memory and in
// config), writes the file, tells the operator and then closes the dialog. On No nothing happens.
void clear_actual_ids(AppState& state, Prompter& prompter, const ConfigSaver& save_config,
                      const std::function<void()>& close_dialog);

}  // namespace vedrikon
