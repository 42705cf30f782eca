#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

#include "seams/clock.h"

namespace vedrikon {

enum class ExportFileKind {
    binary,
    text,  // "\n" written as the platform's native line ending
};

// Writes one export so that the chosen name ends up holding either the whole new file or
// what it held before, never a part of either: fill writes the content into a side file in
// the chosen folder ("<name>.<8 hex digits>.tmp"), which is flushed to disk and only then
// renamed to the name, the folder flushed after it, so that the export is on the disk when
// it is reported saved. Any failure (the folder, a write, the disk filling up, fill
// throwing) removes the side file; one left by an export killed before its rename is
// removed by the next export of that name, once a minute old, and, in the program's own
// export folders, by the next export of any name (their names carry the time, so a name
// is rarely exported twice). A name that is neither a
// plain file nor free (a device, a pipe, a folder) is refused rather than replaced by a
// plain file; a link is followed to the file it names.
// Throws std::runtime_error "path: reason"; what fill throws goes out as it is.
void write_export_file(const QString& path, ExportFileKind kind,
                       const std::function<void(QIODevice&)>& fill);

// The folders below the current directory the program proposes for its exports (results,
// instructions): only its own exports write side files there.
QStringList program_export_folders();

// Removes what exports cut short left in folder (each of program_export_folders, at start),
// once a minute old; "file (reason)" for each that could not be removed.
QStringList remove_interrupted_exports(const QString& folder, TimePoint now);

}  // namespace vedrikon
