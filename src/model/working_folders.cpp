#include "model/working_folders.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace vedrikon {

void create_directories(const QString& base) {
    const QDir root(base);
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
    }
}

}  // namespace vedrikon
