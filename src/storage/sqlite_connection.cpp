/*
 * Opens and closes one SQLite handle and turns a failed open or a failed execute() into a
 * SqliteError that carries SQLite's text and primary result code.
 */
#include "storage/sqlite_connection.h"

#include <sqlite3.h>

namespace vedrikon {
namespace {

QString error_text(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

}  // namespace

SqliteConnection::SqliteConnection(const QString& path, std::chrono::milliseconds busy_timeout) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
        // Text and code are read before the close, because they live in the handle. SQLite usually
        // leaves a handle even when the open fails, and it must be closed here: the destructor
        // does not run when a constructor throws.
        const QString message = error_text(db_);
        const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(message, code);
    }
    set_busy_timeout(busy_timeout);
}

void SqliteConnection::set_busy_timeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

void SqliteConnection::execute(const char* sql) {
    char* message = nullptr;
    if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : error_text(db_);
        sqlite3_free(message);
        // The low byte is the primary code: SQLITE_IOERR_READ, 266, becomes SQLITE_IOERR, 10.
        throw SqliteError(text, rc & 0xff);
    }
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

bool SqliteConnection::read_only() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

}  // namespace vedrikon
