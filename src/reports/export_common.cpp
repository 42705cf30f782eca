/*
 * Supplies what the exports share: the request for the save dialog, the time stamp for the header
 * and the choice between the two font sets, with every time taken from the clock passed in.
 */
#include "reports/export_common.h"

#include <QDir>

#include "model/time_base.h"
#include "reports/font_registration.h"

namespace vedrikon {

SaveFileRequest export_save_request(ExportFormat format, const QString& prefix,
                                    const QString& folder, const Clock& clock) {
    const bool text = format == ExportFormat::text;
    const QString suffix = text ? QStringLiteral("txt") : QStringLiteral("pdf");
    SaveFileRequest request;
    request.title = QStringLiteral("Запази като");
    request.initial_dir = QDir::current().absoluteFilePath(folder);
    // The three values go in through one arg call, so a "%2" inside the prefix stays as it is.
    request.initial_name =
        QStringLiteral("%1_%2.%3").arg(prefix, format_local_time(clock, "%Y%m%d_%H%M%S"), suffix);
    request.default_suffix = suffix;
    request.filters = {
        text ? QStringLiteral("Текстови файлове (*.txt)") : QStringLiteral("PDF файлове (*.pdf)"),
        QStringLiteral("Всички файлове (*.*)")};
    return request;
}

QString export_timestamp(const Clock& clock) {
    return format_local_time(clock, "%Y-%m-%d %H:%M:%S");
}

bool use_cyrillic_styles(const AppState& state) {
    // Both must hold: the flag kept from start-up and the font substitution this process has now.
    return state.cyrillic_font_registered && cyrillic_font_available();
}

}  // namespace vedrikon
