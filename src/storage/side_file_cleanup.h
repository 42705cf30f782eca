#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

#include "seams/clock.h"

namespace vedrikon {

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

}  // namespace vedrikon
