#include "storage/sqlite_statement.h"

#include <sqlite3.h>

namespace vedrikon {
namespace {

QString error_text(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

}  // namespace

bool SqliteError::refuses_writes_for_now() const {
    // CANTOPEN on a connection already open: the journal cannot be made beside the file,
    // which is what a write-protected folder gives. IOERR: the journal kept between commits
    // could be opened for reading only (its permissions changed), or the disk refused the
    // write; FULL: no room. None of them says anything about the record itself, so it waits
    // for a disk that takes it again rather than being lost.
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED || code_ == SQLITE_READONLY ||
           code_ == SQLITE_CANTOPEN || code_ == SQLITE_IOERR || code_ == SQLITE_FULL;
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        // The destructor does not run for an object whose constructor throws, so the clean-up has
        // to happen here.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        fail();
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::fail() const {
    throw SqliteError(error_text(db_), db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM);
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail();
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    // The UTF-8 bytes die with this call; SQLITE_TRANSIENT makes SQLite take its own copy.
    const QByteArray utf8 = value.toUtf8();
    if (sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<QString>& value) {
    return value ? bind(index, *value) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind_null(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail();
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the old values, so without this a parameter not bound again would reuse
    // the last one instead of NULL.
    sqlite3_clear_bindings(statement_);
}

int SqliteStatement::column_count() const {
    return sqlite3_column_count(statement_);
}

bool SqliteStatement::is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // SQL NULL comes back as a null pointer and gives a null QString.
    if (!bytes) return {};
    // The length is asked for after sqlite3_column_text, so it counts the bytes of the UTF-8 form
    // just produced.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

}  // namespace vedrikon
