#include "reports/text_file.h"

#include "reports/export_file.h"

namespace vedrikon {

void write_text_file(const QString& path, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // A write that does not go through whole is reported by write_export_file.
    write_export_file(path, ExportFileKind::text, [&bytes](QIODevice& file) { file.write(bytes); });
}

}  // namespace vedrikon
