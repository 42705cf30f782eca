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

// Makes the entries of folder (files and folders made, renamed or removed in it) survive a
// power cut. Linux flushes the folder itself; on Windows NTFS keeps its folders' entries in
// its own journal and there is nothing to flush. A failure changes nothing of what was
// done (some network file systems cannot flush a folder), so none is reported.
void sync_folder(const QString& folder);

// Gives the entry `from` (a file, a link, a pipe: whatever it is, never opened) the name
// `to` in the same folder, unless something already has that name; then flushes the
// folder. The failure's message otherwise.
std::optional<QString> rename_without_replacing(const QString& from, const QString& to);

// What read_plain_file found.
struct PlainFileRead {
    enum class Status {
        read,            // bytes hold the whole file
        missing,         // nothing has that name
        not_plain,       // a folder, a pipe, a device: what says what it is
        outside_folder,  // a link that leads out of the folder given
        too_large,       // more than the bytes allowed
        failed,          // could not be opened or read: what holds the system's message
    };
    Status status = Status::failed;
    QByteArray bytes;
    QString what;
};

// Reads the file at path whole when it is a plain file (or a link to one) inside folder of
// at most max_bytes. Nothing else is opened: a pipe would hold the read until someone
// writes into it, a device may never end. Whether the file is plain and where it is are
// decided on the file as opened, so a name swapped meanwhile cannot slip through.
PlainFileRead read_plain_file(const QString& path, const QString& folder, qint64 max_bytes);

}  // namespace vedrikon
