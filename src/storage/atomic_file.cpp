#include "storage/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include "seams/file_system.h"

namespace vedrikon {
namespace {

// Why the bytes did not all reach the file: the system's reason, or ours when it gave none
// (a disk that fills up part-way takes fewer bytes than given and reports no error).
QString write_failure(const QFileDevice& file) {
    static const QString no_reason = QFile().errorString();
    const QString reason = file.errorString();
    return reason == no_reason ? QStringLiteral("записът спря по средата (дискът е пълен?)")
                               : reason;
}

}  // namespace

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes,
                                             Sleeper& sleeper, FileKind kind) {
    // Text mode writes "\n" as CR LF on Windows and leaves it alone elsewhere.
    SideFile side(path, kind == FileKind::text ? QIODevice::Text : QIODevice::NotOpen);
    QFile& file = side.file();
    if (!file.isOpen()) return file.errorString();
    // The permissions of a plain file only (through a link, its target's): a device or a
    // pipe in its place (rw-rw-rw-, as /dev/zero) must not make the file writable by all.
    const QFileInfo previous(path);
    file.setPermissions(previous.isFile() ? previous.permissions()
                                          : QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
    // What is larger than the file's buffer goes to the system at once, the rest when
    // flushed: either may take fewer bytes than given.
    if (file.write(bytes) != bytes.size() || !file.flush()) return write_failure(file);
    if (const auto failure = sync_to_disk(file)) return failure;
    file.close();  // Windows renames no file that is open

    for (int attempt = 1;; ++attempt) {
        const ReplaceOutcome outcome = replace_file(file.fileName(), path);
        switch (outcome.status) {
            case ReplaceOutcome::Status::replaced:
                side.keep();  // it is the target now
                return std::nullopt;
            case ReplaceOutcome::Status::busy:
                if (attempt < replace_attempts) {
                    sleeper.sleep_for(replace_pause);
                    continue;
                }
                return outcome.error;
            case ReplaceOutcome::Status::failed:
                return outcome.error;
        }
    }
}

}  // namespace vedrikon
