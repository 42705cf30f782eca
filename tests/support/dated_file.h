#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include "seams/clock.h"

namespace vedrikon::testing {

// Writes a file and dates its last change at `modified`, as if it had been written then.
// False when either could not be done.
inline bool write_dated_file(const QString& path, TimePoint modified,
                             const QByteArray& bytes = "{}") {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) return false;
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch());
    return file.setFileTime(QDateTime::fromMSecsSinceEpoch(since_epoch.count()),
                            QFileDevice::FileModificationTime);
}

}  // namespace vedrikon::testing
