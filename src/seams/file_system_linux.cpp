#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "seams/file_system.h"

namespace vedrikon {

std::optional<QString> sync_to_disk(QFileDevice& file) {
    if (!file.flush()) return file.errorString();
    while (::fsync(file.handle()) != 0) {
        if (errno != EINTR) return qt_error_string(errno);
    }
    return std::nullopt;
}

ReplaceOutcome replace_file(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return {ReplaceOutcome::Status::failed, qt_error_string(errno)};
    // The rename is an entry of the folder: until the folder is flushed too, a power cut
    // may bring back the previous file. A file system that cannot flush a folder (some
    // network ones) has nothing more to give: the file is replaced all the same.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        while (::fsync(folder) != 0 && errno == EINTR) {
        }
        ::close(folder);
    }
    return {ReplaceOutcome::Status::replaced, {}};
}

}  // namespace vedrikon
