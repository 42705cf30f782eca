#pragma once

#include <QString>
#include <chrono>

#include "storage/sqlite_statement.h"

namespace vedrikon {

// The one connection to the device database: opened read-write (created when absent),
// usable from every thread, with a busy time-out so that another program holding the
// file for a moment delays a statement instead of failing it.
class SqliteConnection {
  public:
    static constexpr std::chrono::milliseconds default_busy_timeout{5000};

    // Throws SqliteError.
    explicit SqliteConnection(const QString& path,
                              std::chrono::milliseconds busy_timeout = default_busy_timeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void set_busy_timeout(std::chrono::milliseconds timeout);

    // Statements without parameters (schema, transaction control).
    void execute(const char* sql);
    SqliteStatement prepare(const char* sql) { return SqliteStatement(db_, sql); }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // SQLite opened the file read-only (it was write-protected when opened): it stays so
    // until opened again.
    bool read_only() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace vedrikon
