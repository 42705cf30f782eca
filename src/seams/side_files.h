#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>

#include "seams/clock.h"

namespace vedrikon {

// A file written whole before it takes its name (the configuration, an export) is written
// first to a side file beside its target, on the same file system, then renamed over it.
// A save cut short before its rename (the program killed, the power lost) leaves that side
// file behind; these are the names such files have and their removal.

// The file a save writes beside path before renaming it over path:
// "<path>.<tag as 8 lower-case hex digits>.tmp".
QString side_file_path(const QString& path, quint32 tag);

// Whether name (a file name without its folder) is one of the names side_file_path gives
// beside a file named target_name.
bool is_side_file_name(const QString& name, const QString& target_name);

// A new file beside the target under a side-file name no other file has, opened for writing
// with the given mode; removed again when the object goes, unless keep() was called (it
// became the target). isOpen() is false when no such file could be made.
class SideFile {
  public:
    SideFile(const QString& target, QIODevice::OpenMode mode);
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    QFile& file() { return file_; }
    void keep() { kept_ = true; }

  private:
    QFile file_;
    bool kept_ = false;
};

// How old a save's side file must be before it counts as left behind. A save writes a few
// kilobytes, flushes them and renames the file within well under a second (on Windows at
// most replace_attempts pauses longer, while another program holds the target); a minute
// is far beyond that, so a side file this old belongs to no save still running, neither in
// this copy of the program nor in a second one started beside it.
inline constexpr std::chrono::minutes abandoned_side_file_age{1};

// Whether the file `name`, last written at `modified`, was left beside the file named
// target_name by a save that never reached its rename: a name of the save's own pattern,
// written at least abandoned_side_file_age before now. A file written after now (the
// computer's clock was set back since) is kept: how old it is cannot be told.
bool is_abandoned_side_file(const QString& target_name, const QString& name, TimePoint modified,
                            TimePoint now);

// Removes the side files interrupted saves of target left in target's own folder (that
// folder only, not below it). Returns "file (reason)" for each one that could not be
// removed; nothing when all went or there were none.
QStringList remove_abandoned_side_files(const QString& target, TimePoint now);

// The same for the side files of every target in folder, whatever its name: for a folder
// the program keeps its own files in (its exports).
QStringList remove_all_abandoned_side_files(const QString& folder, TimePoint now);

}  // namespace vedrikon
