#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include "seams/clock.h"
#include "seams/side_files.h"

namespace vedrikon {

enum class FileKind {
    binary,
    text,  // line breaks written as the platform's native line ending
};

// How long a save waits for a file that another program (a virus scanner, an indexer,
// an editor) holds open: Windows refuses to replace it meanwhile.
inline constexpr int replace_attempts = 6;
inline constexpr std::chrono::milliseconds replace_pause{200};

// Replaces the file at path with bytes so that a crash, a power cut, a full disk or a
// failed write leaves either the old file or the new one, never a mixture: the bytes go to
// a file beside it, are flushed to disk and only then renamed over it. A target held open
// is tried again `replace_attempts` times in all, `replace_pause` apart (through the
// sleeper). The file keeps the permissions the old one had (an operator who made it
// private keeps it private); a new one, or one replacing what is not a plain file, gets
// rw-r--r--. Returns the failure's message, or nothing when the file was written; after a
// failure the old file is as it was and nothing is left beside it.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes,
                                             Sleeper& sleeper, FileKind kind = FileKind::binary);

}  // namespace vedrikon
