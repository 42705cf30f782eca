/*
 * Wraps one SQLite handle and turns failed opens and failed statements into SqliteError.
 */
#include "storage/sqlite_connection.h"

#include <sqlite3.h>

namespace vedrikon {
namespace {

QString error_text(sqlite3* db) {
    // SQLite leaves the handle null when it cannot allocate one.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

}  // namespace

SqliteConnection::SqliteConnection(const QString& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before closing. A failed open still
        // needs the close, and the destructor does not run after a throwing constructor.
        const QString message = error_text(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(message);
    }
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

void SqliteConnection::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : error_text(db_);
        // sqlite3_exec allocates this text, and the caller must free it.
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

}  // namespace vedrikon
