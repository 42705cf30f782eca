#include "reports/export_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <optional>
#include <stdexcept>

#include "seams/file_system.h"
#include "seams/side_files.h"

namespace vedrikon {
namespace {

// Whether folder (an absolute path) is one of the program's own export folders.
bool is_program_export_folder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QString& own : program_export_folders()) {
        const QString own_path = QFileInfo(QDir::current().filePath(own)).canonicalFilePath();
        if (!own_path.isEmpty() && own_path == canonical) return true;
    }
    return false;
}

// What fill writes to. It gathers the content into blocks and passes each on to the side
// file (opened unbuffered, so each block reaches the system in one call), remembering the
// first that does not go through whole. A disk that fills up during a write makes the
// write return fewer bytes with no error set; unnoticed, the file would take the name as
// far as it got.
class WholeWrites final : public QIODevice {
  public:
    // Text mode translates "\n" here, on its way in; the side file takes the bytes as given.
    WholeWrites(QFileDevice& file, ExportFileKind kind) : file_(file) {
        open(QIODevice::WriteOnly |
             (kind == ExportFileKind::text ? QIODevice::Text : QIODevice::NotOpen));
    }
    bool isSequential() const override { return true; }

    // Passes on what is still gathered; returns why a write failed, if one did.
    std::optional<QString> finish() {
        pass_on();
        return failure_;
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_) return -1;
        gathered_.append(data, size);
        if (gathered_.size() >= block_size) pass_on();
        return failure_ ? -1 : size;
    }

  private:
    static constexpr qsizetype block_size = 64 * 1024;

    void pass_on() {
        if (failure_ || gathered_.isEmpty()) return;
        const qint64 written = file_.write(gathered_);
        if (written != gathered_.size())
            failure_ = written < 0 ? file_.errorString()
                                   : QStringLiteral("записът спря по средата (дискът е пълен?)");
        gathered_.clear();
    }

    QFileDevice& file_;
    QByteArray gathered_;
    std::optional<QString> failure_;
};

}  // namespace

void write_export_file(const QString& path, ExportFileKind kind,
                       const std::function<void(QIODevice&)>& fill) {
    const auto fail = [&path](const QString& reason) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
    };
    // A link is followed: the file it leads to is the one replaced, the link stays.
    QFileInfo existing(path);
    if (existing.isSymLink() && existing.exists())
        existing = QFileInfo(existing.canonicalFilePath());
    const QString target = existing.absoluteFilePath();
    // The rename goes over whatever holds the name; a device (run as root, even /dev/null)
    // would be replaced by a plain file.
    if (existing.isDir()) fail(QStringLiteral("на това място има папка"));
    if (existing.exists() && !existing.isFile())
        fail(QStringLiteral("не е обикновен файл и не може да бъде заменен"));

    // What exports of this name cut short left beside it (the side file is named, so an
    // export killed before its rename leaves it behind); a young one may be another
    // copy's export still running.
    const TimePoint now{std::chrono::milliseconds{QDateTime::currentMSecsSinceEpoch()}};
    if (is_program_export_folder(QFileInfo(target).absolutePath()))
        remove_all_abandoned_side_files(QFileInfo(target).absolutePath(), now);
    else
        remove_abandoned_side_files(target, now);

    SideFile side(target, QIODevice::Unbuffered);
    QFile& file = side.file();
    if (!file.isOpen()) fail(file.errorString());
    // An export written over an earlier one keeps its permissions.
    if (existing.exists()) file.setPermissions(existing.permissions());
    WholeWrites content(file, kind);
    fill(content);  // a throw leaves the side file to its destructor, which removes it
    if (const std::optional<QString> failure = content.finish()) fail(*failure);
    if (const std::optional<QString> failure = sync_to_disk(file)) fail(*failure);
    file.close();  // Windows renames no file that is open
    // The rename flushes the folder too: the name is on the disk when the window says so.
    const ReplaceOutcome outcome = replace_file(file.fileName(), target);
    if (outcome.status != ReplaceOutcome::Status::replaced) fail(outcome.error);
    side.keep();
}

QStringList program_export_folders() {
    return {QStringLiteral("exports"), QStringLiteral("instructions")};
}

QStringList remove_interrupted_exports(const QString& folder, TimePoint now) {
    return remove_all_abandoned_side_files(folder, now);
}

}  // namespace vedrikon
