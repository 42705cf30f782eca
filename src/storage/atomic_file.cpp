#include "storage/atomic_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

#include "seams/file_system.h"

namespace vedrikon {
namespace {

// A new file beside the target (the rename stays on one file system), under a name no
// other file has; removed again unless it became the target.
class SideFile {
  public:
    SideFile(const QString& target, QIODevice::OpenMode mode) {
        for (int tries = 0; tries < 16; ++tries) {
            file_.setFileName(side_file_path(target, QRandomGenerator::global()->generate()));
            if (file_.open(mode | QIODevice::WriteOnly | QIODevice::NewOnly)) return;
            if (file_.exists()) continue;  // a name taken: another try
            break;
        }
    }
    ~SideFile() {
        file_.close();
        if (!kept_) QFile::remove(file_.fileName());
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    QFile& file() { return file_; }
    void keep() { kept_ = true; }

  private:
    QFile file_;
    bool kept_ = false;
};

}  // namespace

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

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes,
                                             Sleeper& sleeper, FileKind kind) {
    // Text mode writes "\n" as CR LF on Windows and leaves it alone elsewhere.
    SideFile side(path, kind == FileKind::text ? QIODevice::Text : QIODevice::NotOpen);
    QFile& file = side.file();
    if (!file.isOpen()) return file.errorString();
    // The file keeps the permissions it had (a new one: rw-r--r--).
    file.setPermissions(QFile::exists(path) ? QFile::permissions(path)
                                            : QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
    if (file.write(bytes) != bytes.size()) return file.errorString();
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
