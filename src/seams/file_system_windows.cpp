#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <io.h>

#include <QDir>

#include "seams/file_system.h"

namespace vedrikon {

std::optional<QString> sync_to_disk(QFileDevice& file) {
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
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                      error == ERROR_LOCK_VIOLATION;
    return {busy ? ReplaceOutcome::Status::busy : ReplaceOutcome::Status::failed,
            qt_error_string(static_cast<int>(error))};
}

}  // namespace vedrikon
