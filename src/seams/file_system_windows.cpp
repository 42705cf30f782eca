/*
 * Puts file contents and renames on the disk through Win32 calls, and reads a file only after
 * checking what it is and where it lies. The functions share no state and return failures as
 * values with a message. For a replacement to survive a power loss, the new file must go through
 * sync_to_disk before replace_file gives it the target's name.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <io.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "seams/file_system.h"

namespace vedrikon {

std::optional<QString> sync_to_disk(QFileDevice& file) {
    // Qt's own buffer has to reach the system first: FlushFileBuffers covers only what was already
    // handed over.
    if (!file.flush()) return file.errorString();
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return qt_error_string(static_cast<int>(GetLastError()));
    return std::nullopt;
}

ReplaceOutcome replace_file(const QString& from, const QString& to) {
    // The rename is written through to the disk before the call returns; NTFS journals it,
    // so no folder flush is needed (nor possible) after it.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return {ReplaceOutcome::Status::replaced, {}};
    }
    const DWORD error = GetLastError();
    // Access denied can also be a lasting refusal, such as a read-only target, so busy does not
    // promise that a later try succeeds.
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                      error == ERROR_LOCK_VIOLATION;
    return {busy ? ReplaceOutcome::Status::busy : ReplaceOutcome::Status::failed,
            qt_error_string(static_cast<int>(error))};
}

void sync_folder(const QString&) {
    // NTFS writes a folder's entries through its own journal; renames that must be on the
    // disk at once are made write-through (replace_file).
}

std::optional<QString> rename_without_replacing(const QString& from, const QString& to) {
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING a taken target name makes the call itself fail, so no
    // separate existence check is needed.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return std::nullopt;
    return qt_error_string(static_cast<int>(GetLastError()));
}

PlainFileRead read_plain_file(const QString& path, const QString& folder, qint64 max_bytes) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks absent here and isSymLink() tells it from a
    // missing file.
    if (!info.exists()) {
        if (info.isSymLink())
            return {PlainFileRead::Status::failed, {}, QStringLiteral("връзка към липсващ файл")};
        return {PlainFileRead::Status::missing, {}, {}};
    }
    if (info.isDir()) return {PlainFileRead::Status::not_plain, {}, QStringLiteral("папка")};
    if (!info.isFile())
        return {PlainFileRead::Status::not_plain, {}, QStringLiteral("не е обикновен файл")};
    const QString real = info.canonicalFilePath();
    const QString canonical_folder = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps C:/data from accepting C:/database/x. A folder that does not exist has
    // an empty canonical path.
    if (canonical_folder.isEmpty() ||
        !real.startsWith(canonical_folder + QLatin1Char('/'), Qt::CaseInsensitive))
        return {PlainFileRead::Status::outside_folder, {}, QDir::toNativeSeparators(real)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {PlainFileRead::Status::failed, {}, file.errorString()};
    if (file.size() > max_bytes) return {PlainFileRead::Status::too_large, {}, {}};
    // The extra byte reveals growth since the size check: with a limit of 100, 101 bytes read
    // means too large.
    QByteArray bytes = file.read(max_bytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {PlainFileRead::Status::failed, {}, file.errorString()};
    if (bytes.size() > max_bytes) return {PlainFileRead::Status::too_large, {}, {}};
    return {PlainFileRead::Status::read, std::move(bytes), {}};
}

}  // namespace vedrikon
