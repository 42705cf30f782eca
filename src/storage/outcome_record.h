#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace vedrikon {

class SqliteConnection;

// One station outcome to record, with every value taken when it happened: written at once,
// or later, when the database could not take it at that moment, with the same time stamp
// and the same values.
struct OutcomeRecord {
    bool success = false;
    int device_id = 0;
    QString com_port;
    QString stamp;  // "%Y-%m-%d %H:%M:%S", when the outcome came
    int time_seconds = 0;
    std::int64_t unix_time = 0;
    // A success: the station's row and a "SUCCESS" log row.
    QString description;
    std::optional<QString> serial_number;
    std::optional<std::int64_t> sent_id;
    bool verified = false;
    // A failure: an "ERROR" log row only.
    QString error_message;
};

// Writes the record as one transaction (the database lock held); throws SqliteError, and
// then nothing of it is stored.
void write_outcome(SqliteConnection& db, const OutcomeRecord& record);

// The record in one line, for the console when it could not be written before the exit.
QString describe_outcome(const OutcomeRecord& record);

}  // namespace vedrikon
