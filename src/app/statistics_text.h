#pragma once

#include <QString>

#include "seams/operator_ui.h"

namespace vedrikon {

// The statistics line as the window shows it:
// "БазаДанни: 12/13 | Открити: 2/13 | Назначени: 1/13 | ID: 15/13 | Посл: 09:05",
// where "Посл" is the hour and minute of the newest synchronisation, "Никога" without one.
QString statistics_text(const Statistics& figures);

}  // namespace vedrikon
