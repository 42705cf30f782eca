#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

namespace vedrikon {

enum class ExportFileKind {
    binary,
    text,  // "\n" written as the platform's native line ending
};

// Writes one export so that the chosen name ends up holding either the whole new file or
// what it held before, never a part of either: fill writes the content into a side file in
// the chosen folder (Qt's QSaveFile), which is flushed to disk and only then takes the
// name. Any failure (the folder, a write, the disk filling up, fill throwing) discards the
// side file. A name that is neither a plain file nor free (a device, a pipe) is refused
// rather than replaced by a plain file.
// Throws std::runtime_error "path: reason"; what fill throws goes out as it is.
void write_export_file(const QString& path, ExportFileKind kind,
                       const std::function<void(QIODevice&)>& fill);

}  // namespace vedrikon
