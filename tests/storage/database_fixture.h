#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <string>
#include <vector>

#include "storage/device_database.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_folder.h"
#include "support/database_rows.h"
#include "support/recording_ui.h"
#include "support/virtual_time.h"

namespace vedrikon::testing {

// A seeded database in a fresh working folder, with a virtual clock and a recording UI.
class DatabaseTest : public ::testing::Test {
  protected:
    static TimePoint local_time(int year, int month, int day, int hour, int minute, int second) {
        const QDateTime moment(QDate(year, month, day), QTime(hour, minute, second));
        return TimePoint{std::chrono::seconds{moment.toSecsSinceEpoch()}};
    }

    void SetUp() override { time.set(local_time(2025, 3, 1, 9, 5, 7)); }

    bool setup() {
        ::testing::internal::CaptureStdout();
        const bool opened = database.setup_database(ui);
        setup_output = ::testing::internal::GetCapturedStdout();
        return opened;
    }

    static std::vector<QStringList> rows(const char* sql) { return database_rows(sql); }
    static QString value(const char* sql) {
        const auto result = rows(sql);
        return result.empty() || result[0].empty() ? QStringLiteral("<no row>") : result[0][0];
    }
    // Changes made through a second connection, as another copy of the program makes them:
    // in the journal's truncating mode. (Windows keeps the program's journal open between
    // commits, so a connection that deletes its journal at commit fails there.)
    static void execute(const char* sql) {
        SqliteConnection db(QStringLiteral("data/rfid_database.db"));
        db.execute("PRAGMA journal_mode = TRUNCATE");
        db.execute(sql);
    }

    // Members are built in this order: the folder must exist before database, and so must state
    // and time.
    StorageFolder folder;
    AppState state;
    VirtualTime time;
    RecordingUi ui;
    DeviceDatabase database{state, time};
    std::string setup_output;
};

}  // namespace vedrikon::testing
