#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace vedrikon {

// What writing a file durably takes on this platform.

// Pushes what was written to the file onto the disk; the message of the failure otherwise.
std::optional<QString> sync_to_disk(QFileDevice& file);

struct ReplaceOutcome {
    enum class Status {
        replaced,
        // Another program has the target open for a moment (Windows cannot replace a file
        // that is open without delete sharing): worth trying again shortly.
        busy,
        failed,
    };
    Status status = Status::failed;
    QString error;  // the system's message, when not replaced
};

// Renames `from` over `to` in one step, so a reader finds either the old file or the new
// one, and makes the rename itself survive a power cut.
ReplaceOutcome replace_file(const QString& from, const QString& to);

}  // namespace vedrikon
