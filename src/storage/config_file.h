#pragma once

#include <QString>
#include <QStringList>

#include "model/app_state.h"
#include "seams/file_system.h"

namespace vedrikon {

// data/config.json: loading at start, and the savers. Reports on standard output; what the
// operator must know besides (the file could not be read, entries were left out, it could
// not be saved) is also kept as lines for the window (take_notices, save_failure_line).
class ConfigFile {
  public:
    // The largest file read (the thirteen stations' file is a few kilobytes; 100,000
    // learned ports would be some 2.5 MB), and the deepest nesting (the file's own values
    // are two deep).
    static constexpr qint64 max_bytes = 8 * 1024 * 1024;
    static constexpr int max_depth = 64;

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
    // Reads the file when it is a plain file inside its folder, of at most max_bytes and
    // max_depth; a missing one is written with the defaults. A file that cannot be used
    // (or that had entries left out, or a key written twice) is kept beside itself at
    // once under a name that says why (a copy, on the disk before it is announced; what
    // is not a plain file, or is too large to copy, is moved there instead), and the
    // program goes on with the defaults (with what it could read, for the latter two).
    void load_config();
    bool save_config();
    bool save_device_assignments();
    bool save_port_mapping();

    // The lines the window shows once it is up, about the file as found at start; each
    // given once.
    QStringList take_notices();
    // The window's line for the last save that failed.
    QString save_failure_line() const;

    const QString& path() const { return path_; }

    // Why the file found at start must be kept before a save replaces it.
    enum class KeepReason { none, unreadable, skipped_entries, duplicate_keys };

  private:
    void apply_loaded(ordered_json loaded, QStringList& skipped);
    // The file found could not be used (reason already made visible): the defaults, the
    // copy kept, the lines said.
    void load_failed(const QString& reason);
    // Keeps the file found at start when keep_before_save_ says so; false (error set)
    // when it could not be kept. kept_as_ names the copy.
    bool keep_previous_file(QString& error);
    QString copy_to_keep(const QString& stem, QString& error) const;
    void say_unusable(const QString& reason, bool kept, const QString& keep_error);

    AppState& state_;
    const Clock& clock_;
    Sleeper& sleeper_;
    QString path_;
    KeepReason keep_before_save_ = KeepReason::none;
    // Kept by moving it aside rather than copying: it is no plain file of a sane size.
    bool move_to_keep_ = false;
    QString kept_as_;
    QString last_save_failure_;
    QStringList notices_;
};

}  // namespace vedrikon
