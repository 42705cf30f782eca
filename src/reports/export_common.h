#pragma once

#include <QString>

#include "model/app_state.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"

namespace vedrikon {

enum class ExportFormat { text, pdf };

// The save dialog of an export: "{prefix}_{stamp}.txt|.pdf" proposed in the given
// working folder below the current directory.
SaveFileRequest export_save_request(ExportFormat format, const QString& prefix,
                                    const QString& folder, const Clock& clock);

// "Генерирано на: {now}": the local date and time now as "%Y-%m-%d %H:%M:%S".
QString export_timestamp(const Clock& clock);

// The rule under export headers: count "=" characters.
inline QString export_rule(int count) {
    return QString(count, QLatin1Char('='));
}

// Whether PDF exports use the Cyrillic style set: the font was registered at start and
// is still known under its name.
bool use_cyrillic_styles(const AppState& state);

}  // namespace vedrikon
