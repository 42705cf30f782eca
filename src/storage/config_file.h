#pragma once

#include <QString>

#include "model/app_state.h"

namespace vedrikon {

// data/config.json: loading at start, and the savers. Reports on standard output only.
class ConfigFile {
  public:
    // The file at state.config_path, relative to the current directory.
    // The clock's zone gives the base instant of a stored base year; the sleeper paces the
    // retries of a save whose file another program holds open for a moment.
    ConfigFile(AppState& state, const Clock& clock, Sleeper& sleeper)
        : ConfigFile(state, clock, sleeper, state.config_path) {}
    ConfigFile(AppState& state, const Clock& clock, Sleeper& sleeper, QString path)
        : state_(state), clock_(clock), sleeper_(sleeper), path_(std::move(path)) {}

    // Removes what saves of the file that were cut short (the program killed, the power
    // lost) left beside it; silent unless a removal fails. Run at start, before load_config.
    void remove_interrupted_saves();
    void load_config();
    bool save_config();
    void save_device_assignments();
    void save_port_mapping();

    const QString& path() const { return path_; }

  private:
    // Why the file found at start must be kept before a save replaces it.
    enum class KeepReason { none, unreadable, skipped_entries };

    void apply_loaded(ordered_json loaded);
    bool keep_previous_file(QString& error);

    AppState& state_;
    const Clock& clock_;
    Sleeper& sleeper_;
    QString path_;
    KeepReason keep_before_save_ = KeepReason::none;
};

}  // namespace vedrikon
