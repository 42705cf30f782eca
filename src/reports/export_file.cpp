#include "reports/export_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "seams/file_system.h"

namespace vedrikon {

void write_export_file(const QString& path, ExportFileKind kind,
                       const std::function<void(QIODevice&)>& fill) {
    const auto fail = [&path](const QString& reason) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
    };
    // QSaveFile renames its side file over whatever holds the name; a device (run as root,
    // even /dev/null) would be replaced by a plain file. A folder it refuses by itself.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile() && !existing.isDir())
        fail(QStringLiteral("не е обикновен файл и не може да бъде заменен"));

    QSaveFile file(path);
    // Text mode writes "\n" as CR LF under Windows and leaves it alone elsewhere.
    if (!file.open(QIODevice::WriteOnly |
                   (kind == ExportFileKind::text ? QIODevice::Text : QIODevice::NotOpen)))
        fail(file.errorString());
    fill(file);  // a throw leaves the side file to the destructor, which removes it
    // Read before commit(): closing the file clears the message of an earlier failed write.
    if (file.error() != QFileDevice::NoError) fail(file.errorString());
    // commit() flushes too, but goes on to the rename when flushing to the disk fails.
    if (const std::optional<QString> failure = sync_to_disk(file)) fail(*failure);
    if (!file.commit()) fail(file.errorString());
}

}  // namespace vedrikon
