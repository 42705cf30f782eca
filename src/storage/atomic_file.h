#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vedrikon {

// Replaces the file at path with bytes so that a crash, a full disk or a failed write
// leaves either the old file or the new one, never a mixture: the bytes go to a file
// beside it, are flushed to disk and only then renamed over it. Returns the failure's
// message, or nothing when the file was written.
std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes);

}  // namespace vedrikon
