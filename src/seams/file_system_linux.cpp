#include "seams/file_system_linux.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "seams/file_system.h"

namespace vedrikon {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// What a file that is not plain is, in the words of the message.
QString kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("папка");
    if (S_ISFIFO(mode)) return QStringLiteral("именуван канал");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("устройство");
    if (S_ISSOCK(mode)) return QStringLiteral("сокет");
    return QStringLiteral("не е обикновен файл");
}

// The path the open file descriptor fd has, all links resolved; empty when the system does
// not say (no /proc).
QString opened_path(int fd) {
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(fd);
    return QFileInfo(link).symLinkTarget();
}

bool lies_within(const QString& path, const QString& folder) {
    const QString canonical_folder = QFileInfo(folder).canonicalFilePath();
    if (canonical_folder.isEmpty()) return false;
    const QString prefix = canonical_folder.endsWith(QLatin1Char('/'))
                               ? canonical_folder
                               : canonical_folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<QString> sync_to_disk(QFileDevice& file) {
    if (!file.flush()) return file.errorString();
    while (::fsync(file.handle()) != 0) {
        if (errno != EINTR) return qt_error_string(errno);
    }
    return std::nullopt;
}

ReplaceOutcome replace_file(const QString& from, const QString& to) {
    if (std::rename(native(from).constData(), native(to).constData()) != 0)
        return {ReplaceOutcome::Status::failed, qt_error_string(errno)};
    // The rename is an entry of the folder: until the folder is flushed too, a power cut
    // may bring back the previous file.
    sync_folder(QFileInfo(to).absolutePath());
    return {ReplaceOutcome::Status::replaced, {}};
}

void sync_folder(const QString& folder) {
    const Descriptor descriptor(::open(native(QFileInfo(folder).absoluteFilePath()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0) return;
    while (::fsync(descriptor.get()) != 0 && errno == EINTR) {
    }
}

std::optional<QString> rename_without_replacing(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) != 0)
        return qt_error_string(errno);
    sync_folder(QFileInfo(to).absolutePath());
    return std::nullopt;
}

PlainFileRead read_plain_file(const QString& path, const QString& folder, qint64 max_bytes) {
    return read_plain_file_with_pause(path, folder, max_bytes, {});
}

PlainFileRead read_plain_file_with_pause(const QString& path, const QString& folder,
                                         qint64 max_bytes,
                                         const std::function<void()>& between_look_and_open) {
    const QByteArray name = native(path);
    // A look before opening: a pipe or a device is never opened at all.
    struct stat seen{};
    if (::stat(name.constData(), &seen) != 0) {
        if (errno == ENOENT) {
            struct stat link{};
            if (::lstat(name.constData(), &link) != 0)
                return {PlainFileRead::Status::missing, {}, {}};
            // A link to nothing.
        }
        return {PlainFileRead::Status::failed, {}, qt_error_string(errno)};
    }
    if (!S_ISREG(seen.st_mode))
        return {PlainFileRead::Status::not_plain, {}, kind_of(seen.st_mode)};

    if (between_look_and_open) between_look_and_open();
    // Without blocking: should a pipe take the name after the look, the open still returns.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return {PlainFileRead::Status::failed, {}, qt_error_string(errno)};
    struct stat opened{};
    if (::fstat(file.get(), &opened) != 0)
        return {PlainFileRead::Status::failed, {}, qt_error_string(errno)};
    if (!S_ISREG(opened.st_mode))
        return {PlainFileRead::Status::not_plain, {}, kind_of(opened.st_mode)};
    QString real = opened_path(file.get());
    if (real.isEmpty()) real = QFileInfo(path).canonicalFilePath();
    if (!lies_within(real, folder)) return {PlainFileRead::Status::outside_folder, {}, real};
    if (opened.st_size > max_bytes) return {PlainFileRead::Status::too_large, {}, {}};

    // Read to the end, but never past the limit: the file may grow while it is read.
    QByteArray bytes(static_cast<qsizetype>(opened.st_size), Qt::Uninitialized);
    qint64 total = 0;
    char extra[4096];
    for (;;) {
        char* into = total < bytes.size() ? bytes.data() + total : extra;
        const std::size_t room =
            total < bytes.size() ? static_cast<std::size_t>(bytes.size() - total) : sizeof extra;
        const ssize_t got = ::read(file.get(), into, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {PlainFileRead::Status::failed, {}, qt_error_string(errno)};
        }
        if (got == 0) break;
        if (into == extra) bytes.append(extra, got);
        total += got;
        if (total > max_bytes) return {PlainFileRead::Status::too_large, {}, {}};
    }
    bytes.truncate(static_cast<qsizetype>(total));
    return {PlainFileRead::Status::read, std::move(bytes), {}};
}

}  // namespace vedrikon
