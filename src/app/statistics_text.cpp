/*
 * Formats the statistics figures into one line, with a fixed word for the time when there was no
 * synchronisation.
 */
#include "app/statistics_text.h"

namespace vedrikon {

QString statistics_text(const Statistics& figures) {
    // Characters 11 to 15: "2024-05-01 09:05:33" gives "09:05".
    const QString last =
        figures.last_sync_time ? figures.last_sync_time->mid(11, 5) : QStringLiteral("Никога");
    return QStringLiteral(
               "БазаДанни: %1/13 | Открити: %2/13 | Назначени: %3/13 | ID: %4/13 | "
               "Посл: %5")
        .arg(figures.in_database)
        .arg(figures.discovered)
        .arg(figures.assigned)
        .arg(figures.learned_ids)
        .arg(last);
}

}  // namespace vedrikon
