#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "storage/sqlite_connection.h"

namespace vedrikon::testing {

// Every row of a query on the program's database file, read through a second connection
// as another program would; each value as text ("NULL" for none).
inline std::vector<QStringList> database_rows(const char* sql) {
    SqliteConnection db(QStringLiteral("data/rfid_database.db"));
    SqliteStatement query = db.prepare(sql);
    std::vector<QStringList> result;
    while (query.step()) {
        QStringList row;
        for (int column = 0; column < query.column_count(); ++column)
            row << (query.is_null(column) ? QStringLiteral("NULL") : query.text(column));
        result.push_back(row);
    }
    return result;
}

}  // namespace vedrikon::testing
