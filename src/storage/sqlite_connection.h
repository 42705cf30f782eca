#pragma once

#include <QString>

#include "storage/sqlite_statement.h"

namespace vedrikon {

// The one connection to the device database: opened read-write (created when absent),
// usable from every thread, with a busy time-out so that another program holding the
// file for a moment delays a statement instead of failing it.
class SqliteConnection {
  public:
    static constexpr int busy_timeout_ms = 5000;

    explicit SqliteConnection(const QString& path);  // throws SqliteError
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Statements without parameters (schema, transaction control).
    void execute(const char* sql);
    SqliteStatement prepare(const char* sql) { return SqliteStatement(db_, sql); }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace vedrikon
