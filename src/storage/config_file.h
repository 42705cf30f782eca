#pragma once

#include <QString>

#include "model/app_state.h"

namespace vedrikon {

// data/config.json: loading at start, and the savers. Reports on standard output only.
class ConfigFile {
  public:
    // The file at state.config_path, relative to the current directory.
    explicit ConfigFile(AppState& state) : ConfigFile(state, state.config_path) {}
    ConfigFile(AppState& state, QString path) : state_(state), path_(std::move(path)) {}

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
    QString path_;
    KeepReason keep_before_save_ = KeepReason::none;
};

}  // namespace vedrikon
