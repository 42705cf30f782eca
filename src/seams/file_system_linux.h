#pragma once

#include <QString>
#include <functional>

#include "seams/file_system.h"

namespace vedrikon {

// read_plain_file with something done between its look at the name and its open of it (a
// test swaps what the name leads to there, as another program could); read_plain_file is
// this with nothing done.
PlainFileRead read_plain_file_with_pause(const QString& path, const QString& folder,
                                         qint64 max_bytes,
                                         const std::function<void()>& between_look_and_open);

}  // namespace vedrikon
