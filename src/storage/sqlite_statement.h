#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace vedrikon {

// A failure reported by SQLite; the message is SQLite's own text, the code its primary
// result code (0 for a failure of this program's own, such as no connection at all).
class SqliteError : public std::runtime_error {
  public:
    explicit SqliteError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), code_(code) {}
    const QString& message() const { return message_; }
    int code() const { return code_; }
    // The database takes no writes for now, though it may later: another program holds its
    // lock, or the file (or its folder, where the journal goes) is read-only.
    bool refuses_writes_for_now() const;

  private:
    QString message_;
    int code_ = 0;
};

// One prepared statement, finalized when it goes out of scope. Values are only ever bound
// as parameters (1-based indexes); no statement text is built from data.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bind(int index, const std::optional<QString>& value);
    SqliteStatement& bind(int index, const std::optional<std::int64_t>& value);
    SqliteStatement& bind_null(int index);

    // Runs to the next row: true when a row is there to read, false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Ready to run again with new values.
    void reset();

    int column_count() const;
    bool is_null(int column) const;
    std::int64_t integer(int column) const;
    QString text(int column) const;

  private:
    [[noreturn]] void fail() const;
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace vedrikon
