#pragma once

#include <QDialog>

#include "model/app_state.h"
#include "seams/operator_ui.h"
#include "workflows/settings_update.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace vedrikon {

class FreeSpinBox;

// "⚙️ Настройки": serial speed, stored time-out, attempts per exchange and base year,
// with the first stored station IDs. Modal over the main window; nothing typed is
// applied before "Запази". Closing it from the title bar is "Отказ".
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    SettingsDialog(AppState& state, Prompter& prompter, const Clock& clock, ConfigSaver save_config,
                   QWidget* parent = nullptr);

    SettingsFields fields() const;
    void set_fields(const SettingsFields& fields);
    QString stored_ids_shown() const;

    void save_settings();
    void cancel_settings();
    void clear_actual_ids();

  private:
    AppState& state_;
    Prompter& prompter_;
    const Clock& clock_;
    ConfigSaver save_config_;

    QComboBox* baud_combo = nullptr;
    FreeSpinBox* timeout_spin = nullptr;
    FreeSpinBox* retry_spin = nullptr;
    FreeSpinBox* year_spin = nullptr;
    QPlainTextEdit* ids_text = nullptr;
};

}  // namespace vedrikon
