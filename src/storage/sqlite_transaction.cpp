#include "storage/sqlite_transaction.h"

#include "storage/sqlite_connection.h"

namespace vedrikon {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so the busy time-out covers the whole wait and
    // no statement inside can fail half-way for want of it.
    connection_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (!open_) return;
    try {
        connection_.execute("ROLLBACK");
    } catch (const SqliteError&) {
        // SQLite may already have rolled back by itself after the failure.
    }
}

void SqliteTransaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace vedrikon
