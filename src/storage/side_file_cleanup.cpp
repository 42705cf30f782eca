/*
 * Deletes temporary files that interrupted saves left beside a target file. A wildcard listing
 * gathers the candidates, a stricter test of name and age decides on each, and failures are
 * collected as text so that one stubborn file does not stop the rest.
 */
#include "storage/side_file_cleanup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "storage/atomic_file.h"

namespace vedrikon {

bool is_abandoned_side_file(const QString& target_name, const QString& name, TimePoint modified,
                            TimePoint now) {
    // An age of exactly one minute already counts as abandoned.
    return is_side_file_name(name, target_name) && modified <= now &&
           now - modified >= abandoned_side_file_age;
}

QStringList remove_abandoned_side_files(const QString& target, TimePoint now) {
    const QFileInfo target_info(target);
    const QString target_name = target_info.fileName();
    // A link is never a side file (a save creates a plain file): left alone, as is whatever
    // it points to.
    const QFileInfoList candidates = target_info.dir().entryInfoList(
        {target_name + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    QStringList failures;
    for (const QFileInfo& candidate : candidates) {
        const TimePoint modified{
            std::chrono::milliseconds{candidate.lastModified().toMSecsSinceEpoch()}};
        // The wildcard matches more names than the save's own pattern, so each name is checked
        // again here.
        if (!is_abandoned_side_file(target_name, candidate.fileName(), modified, now)) continue;
        QFile file(candidate.filePath());
        if (!file.remove())
            failures << QStringLiteral("%1 (%2)").arg(candidate.filePath(), file.errorString());
    }
    return failures;
}

}  // namespace vedrikon
