#include "seams/side_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace vedrikon {

QString side_file_path(const QString& path, quint32 tag) {
    return path + QStringLiteral(".%1.tmp").arg(tag, 8, 16, QLatin1Char('0'));
}

bool is_side_file_name(const QString& name, const QString& target_name) {
    constexpr qsizetype tag_digits = 8;
    const QString suffix = QStringLiteral(".tmp");
    if (name.size() != target_name.size() + 1 + tag_digits + suffix.size()) return false;
    if (!name.startsWith(target_name + QLatin1Char('.')) || !name.endsWith(suffix)) return false;
    const QStringView tag = QStringView(name).sliced(target_name.size() + 1, tag_digits);
    return std::all_of(tag.begin(), tag.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

SideFile::SideFile(const QString& target, QIODevice::OpenMode mode) {
    for (int tries = 0; tries < 16; ++tries) {
        file_.setFileName(side_file_path(target, QRandomGenerator::global()->generate()));
        if (file_.open(mode | QIODevice::WriteOnly | QIODevice::NewOnly)) return;
        if (file_.exists()) continue;  // a name taken: another try
        break;
    }
}

SideFile::~SideFile() {
    file_.close();
    if (!kept_) QFile::remove(file_.fileName());
}

bool is_abandoned_side_file(const QString& target_name, const QString& name, TimePoint modified,
                            TimePoint now) {
    return is_side_file_name(name, target_name) && modified <= now &&
           now - modified >= abandoned_side_file_age;
}

namespace {

// Removes the files of folder (that folder only, not below it) whose name is_abandoned says;
// "file (reason)" for each one that could not be removed.
template <typename Abandoned>
QStringList remove_from(const QDir& folder, Abandoned is_abandoned) {
    // A link is never a side file (a save creates a plain file): left alone, as is whatever
    // it points to. Every name is checked by itself: a target name may hold characters a
    // name filter would take for wildcards.
    const QFileInfoList candidates =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    QStringList failures;
    for (const QFileInfo& candidate : candidates) {
        const TimePoint modified{
            std::chrono::milliseconds{candidate.lastModified().toMSecsSinceEpoch()}};
        if (!is_abandoned(candidate.fileName(), modified)) continue;
        QFile file(candidate.filePath());
        if (!file.remove())
            failures << QStringLiteral("%1 (%2)").arg(candidate.filePath(), file.errorString());
    }
    return failures;
}

}  // namespace

QStringList remove_abandoned_side_files(const QString& target, TimePoint now) {
    const QFileInfo target_info(target);
    const QString target_name = target_info.fileName();
    return remove_from(target_info.dir(), [&](const QString& name, TimePoint modified) {
        return is_abandoned_side_file(target_name, name, modified, now);
    });
}

QStringList remove_all_abandoned_side_files(const QString& folder, TimePoint now) {
    constexpr qsizetype tail = 1 + 8 + 4;  // ".<8 hex digits>.tmp"
    return remove_from(QDir(folder), [&](const QString& name, TimePoint modified) {
        return name.size() > tail &&
               is_abandoned_side_file(name.left(name.size() - tail), name, modified, now);
    });
}

}  // namespace vedrikon
