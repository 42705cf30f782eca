#include "model/working_folders.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "seams/file_system.h"

namespace vedrikon {

void create_directories(const QString& base) {
    const QDir root(base);
    bool created = false;
    for (const char* name : {"data", "logs", "exports", "instructions"}) {
        const QString path = root.filePath(QString::fromLatin1(name));
        const QFileInfo info(path);
        if (info.isDir()) continue;
        if (info.exists() || !root.mkpath(QString::fromLatin1(name))) {
            throw std::runtime_error("cannot create the working folder '" + path.toStdString() +
                                     "': " +
                                     (info.exists() ? "a file of that name is in the way"
                                                    : "permission denied or no such parent"));
        }
        created = true;
    }
    // A new folder is an entry of the base folder: until that is flushed, a power cut may
    // take data/ away again, with whatever was saved into it since.
    if (created) sync_folder(root.absolutePath());
}

}  // namespace vedrikon
