#include "reports/text_file.h"

#include <QFile>
#include <stdexcept>

namespace vedrikon {

void write_text_file(const QString& path, const QString& text) {
    QFile file(path);
    // Text mode writes "\n" as CR LF under Windows and leaves it alone elsewhere.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString error = file.errorString();
    file.close();
    if (!written) throw std::runtime_error(QStringLiteral("%1: %2").arg(path, error).toStdString());
}

}  // namespace vedrikon
