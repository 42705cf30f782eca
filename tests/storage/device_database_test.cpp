/*
 * Checks DeviceDatabase against a real SQLite file: the schema and seed rows, restarts, recorded
 * successes and failures, the statistics line, and use after a failed open or a close. Most tests
 * call setup(), act through database and then read the tables by SQL, so a wrong result cannot be
 * hidden by the class under test. Time comes from the virtual clock, which makes stored stamps
 * exact. Errors surface in different places, and the tests pin which: setup prints and opens a
 * dialog, update_device_in_db writes to the UI log, and log_sync_error and refresh_statistics
 * print to stdout.
 */
#include <QDir>
#include <QFileInfo>
#include <thread>

#include "model/roster.h"
#include "storage/database_fixture.h"
#include "storage/device_schema.h"
#include "support/shared_snapshot.h"

namespace vedrikon {
namespace {

using testing::DatabaseTest;
using testing::StorageFolder;

// Rows written as their values joined by the separator.
std::vector<QStringList> expect_rows(std::initializer_list<const char*> lines,
                                     char separator = '|') {
    // Splitting keeps empty pieces, so two separators in a row stand for an empty text, while a
    // database NULL is written as the word NULL. Pass another separator when a value itself
    // contains the default one.
    std::vector<QStringList> result;
    for (const char* line : lines)
        result.push_back(QString::fromUtf8(line).split(QLatin1Char(separator)));
    return result;
}

// The expected lines are compared by position, so a change to this column order must be made in
// them too. The row's own id is left out because no test using this query depends on it.
const char* const device_row_sql =
    "SELECT device_id, com_port, description, last_sync_time, last_sync_unix_time, "
    "last_sync_seconds, sync_count, last_seen, serial_number, target_block, actual_device_id, "
    "device_type, is_active, is_start_device, is_final_device, is_intermediate_final "
    "FROM devices WHERE device_id = 5";

TEST_F(DatabaseTest, ANewFileHasBothTablesAsDefined) {
    ASSERT_TRUE(setup());
    EXPECT_EQ(
        rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('devices')"),
        expect_rows({"id|INTEGER|0|NULL|1",
                     "device_id|INTEGER|0|NULL|0",
                     "device_type|TEXT|0|NULL|0",
                     "com_port|TEXT|0|NULL|0",
                     "description|TEXT|0|NULL|0",
                     "is_active|BOOLEAN|0|1|0",
                     "last_sync_time|TIMESTAMP|0|NULL|0",
                     "last_sync_unix_time|INTEGER|0|0|0",
                     "last_sync_seconds|INTEGER|0|0|0",
                     "is_start_device|BOOLEAN|0|0|0",
                     "is_final_device|BOOLEAN|0|0|0",
                     "is_intermediate_final|BOOLEAN|0|0|0",
                     "route_order|INTEGER|0|0|0",
                     "firmware_version|TEXT|0|NULL|0",
                     "last_seen|TIMESTAMP|0|NULL|0",
                     "sync_count|INTEGER|0|0|0",
                     "serial_number|TEXT|0|NULL|0",
                     "vid_pid|TEXT|0|NULL|0",
                     "target_block|INTEGER|0|0|0",
                     "actual_device_id|INTEGER|0|0|0"}));
    // The constraints are not part of this column listing; the queries after it check the unique
    // rule and the foreign key separately.
    EXPECT_EQ(
        rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('sync_logs')"),
        expect_rows({"id|INTEGER|0|NULL|1", "device_id|INTEGER|0|NULL|0",
                     "sync_time|TIMESTAMP|0|NULL|0", "unix_time|INTEGER|0|NULL|0",
                     "seconds_time|INTEGER|0|NULL|0", "com_port|TEXT|0|NULL|0",
                     "status|TEXT|0|NULL|0", "error_message|TEXT|0|NULL|0",
                     "verified|BOOLEAN|0|0|0"}));
    // device_id is UNIQUE; the ids come from AUTOINCREMENT (it keeps a sequence).
    EXPECT_EQ(rows("SELECT ii.name FROM pragma_index_list('devices') il, "
                   "pragma_index_info(il.name) ii WHERE il.\"unique\" = 1 AND il.origin = 'u'"),
              expect_rows({"device_id"}));
    // The sequence holds the highest id handed out, which is 15 after the 15 seed rows.
    EXPECT_EQ(value("SELECT seq FROM sqlite_sequence WHERE name = 'devices'"), "15");
    EXPECT_EQ(rows("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('sync_logs')"),
              expect_rows({"devices|device_id|device_id"}));
    // SQLite keeps this setting per connection. With it off, the foreign key declared on sync_logs
    // is not enforced on the connection that runs this query.
    EXPECT_EQ(value("PRAGMA foreign_keys"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_logs"), "0");
    EXPECT_EQ(
        setup_output,
        "✅ Всички устройства са създадени в базата данни\n✅ Базата данни е инициализирана\n");
    EXPECT_TRUE(ui.dialogs.empty());
}

TEST_F(DatabaseTest, SeedRowsOnANewFile) {
    ASSERT_TRUE(setup());
    // Ordering by id shows the insertion order: 0, 13, 1 to 10, 14, 15, 99. The route order counts
    // along from 1 to 14, then jumps to 99 for the last row. Ports start as N/A, and no row has a
    // sync time or a learned ID yet.
    EXPECT_EQ(rows("SELECT id, device_id, device_type, com_port, description, is_active, "
                   "is_start_device, is_final_device, is_intermediate_final, route_order, "
                   "firmware_version, sync_count, target_block, last_sync_time, actual_device_id "
                   "FROM devices ORDER BY id"),
              expect_rows({
                  "1|0|Device Reads|N/A|Основно устройство за четене|1|0|0|0|1||0|0|NULL|0",
                  "2|13|Device Writes|N/A|Устройство за старт (13)|1|1|0|0|2||0|20|NULL|0",
                  "3|1|Device Writes|N/A|Устройство 1|1|0|0|0|3||0|4|NULL|0",
                  "4|2|Device Writes|N/A|Устройство 2|1|0|0|0|4||0|5|NULL|0",
                  "5|3|Device Writes|N/A|Устройство 3|1|0|0|0|5||0|6|NULL|0",
                  "6|4|Device Writes|N/A|Устройство 4|1|0|0|0|6||0|8|NULL|0",
                  "7|5|Device Writes|N/A|Устройство 5|1|0|0|0|7||0|9|NULL|0",
                  "8|6|Device Writes|N/A|Устройство 6|1|0|0|0|8||0|10|NULL|0",
                  "9|7|Device Writes|N/A|Устройство 7|1|0|0|0|9||0|12|NULL|0",
                  "10|8|Device Writes|N/A|Устройство 8|1|0|0|0|10||0|13|NULL|0",
                  "11|9|Device Writes|N/A|Устройство 9|1|0|0|0|11||0|14|NULL|0",
                  "12|10|Device Writes|N/A|Устройство 10|1|0|0|0|12||0|16|NULL|0",
                  "13|14|Device Writes|N/A|Междинен Финал (МФ14)|1|0|0|1|13||0|21|NULL|0",
                  "14|15|Device Writes|N/A|Устройство за финал (15)|1|0|1|0|14||0|22|NULL|0",
                  "15|99|Device Cleans|N/A|Устройство за изчистване|1|0|0|0|99||0|0|NULL|0",
              }));
    // Ties the seeded blocks to get_device_block(), so the table and the function cannot drift
    // apart. A missing row would read as 0 here, because its placeholder text is not a number.
    for (const int id : all_devices) {
        const std::string sql =
            "SELECT target_block FROM devices WHERE device_id = " + std::to_string(id);
        EXPECT_EQ(value(sql.c_str()).toInt(), get_device_block(id)) << id;
    }
}

TEST_F(DatabaseTest, ARestartChangesNoRowAndSeedsDeletedRowsAgain) {
    ASSERT_TRUE(setup());
    // One row is edited and two are removed, so the restart has to tell a row that exists with
    // other content from one that is gone.
    execute(
        "UPDATE devices SET description = 'мой текст', is_active = 0 WHERE device_id = 3;"
        "DELETE FROM devices WHERE device_id IN (5, 99)");
    // Stations 5 and 99 are excluded so that the same query gives the same rows after the restart,
    // when those two exist again.
    const auto before = rows("SELECT * FROM devices WHERE device_id NOT IN (5, 99) ORDER BY id");

    // Closing first means the second object works from what the file holds, as a new program run
    // would.
    database.close();
    DeviceDatabase restarted(state, time);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(restarted.setup_database(ui));
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(rows("SELECT * FROM devices WHERE device_id NOT IN (5, 99) ORDER BY id"), before);
    // An AUTOINCREMENT id is never reused: the two rows come back as 16 and 17.
    EXPECT_EQ(rows("SELECT id, device_id, description FROM devices WHERE id > 15 ORDER BY id"),
              expect_rows({"16|5|Устройство 5", "17|99|Устройство за изчистване"}));
}

TEST_F(DatabaseTest, ATableThatLostItsUniqueConstraintIsNotSeededTwice) {
    // Rebuilt outside the tool with the same columns but no UNIQUE on device_id.
    execute(
        "CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id INTEGER, "
        "device_type TEXT, com_port TEXT, description TEXT, is_active BOOLEAN DEFAULT 1, "
        "last_sync_time TIMESTAMP, last_sync_unix_time INTEGER DEFAULT 0, "
        "last_sync_seconds INTEGER DEFAULT 0, is_start_device BOOLEAN DEFAULT 0, "
        "is_final_device BOOLEAN DEFAULT 0, is_intermediate_final BOOLEAN DEFAULT 0, "
        "route_order INTEGER DEFAULT 0, firmware_version TEXT, last_seen TIMESTAMP, "
        "sync_count INTEGER DEFAULT 0, serial_number TEXT, vid_pid TEXT, "
        "target_block INTEGER DEFAULT 0, actual_device_id INTEGER DEFAULT 0)");
    // The first start finds the table already there and fills it with the 15 seed rows.
    ASSERT_TRUE(setup());
    database.close();
    // Without UNIQUE, a duplicate insert raises no conflict that could be ignored. The second
    // start must therefore find the existing station rows itself, or the count would become 30.
    DeviceDatabase restarted(state, time);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(restarted.setup_database(ui));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(value("SELECT COUNT(*) FROM devices"), "15");
}

TEST_F(DatabaseTest, AFileThatCannotBeUsedShowsItsErrorAndEveryLaterUseReportsItsOwn) {
    struct Case {
        const char* name;
        // This also selects how the case is prepared, and whether the file is compared at the end.
        QByteArray file;  // the text at data/rfid_database.db; empty: the folder is missing
        const char* error;
        const char* later_error;  // what each later use reports
    };
    // SQLite does not look at a file's content until it is first accessed, so the text file opens
    // and then fails with the same message at each use. Without the folder there is no connection
    // at all, and later uses report the program's own text instead of SQLite's.
    const std::vector<Case> cases = {
        {"a text file", "Станции: 13, 1, 2\nне е база данни\n", "file is not a database",
         "file is not a database"},
        {"no data folder", "", "unable to open database file", "няма връзка с базата данни"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps one broken setup from leaking into the next.
        StorageFolder case_folder;
        if (c.file.isEmpty())
            QDir(QStringLiteral("data")).removeRecursively();
        else
            StorageFolder::write(QStringLiteral("data/rfid_database.db"), c.file);
        AppState case_state;
        testing::RecordingUi case_ui;
        DeviceDatabase db(case_state, time);

        ::testing::internal::CaptureStdout();
        // The uses after this failed setup must neither crash nor stay silent; each one reports on
        // its own.
        EXPECT_FALSE(db.setup_database(case_ui));
        refresh_statistics(db, case_ui);
        db.log_sync_error(5, QStringLiteral("COM3"), 1, 2, QStringLiteral("x"));
        db.update_device_in_db(case_ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"), 1, 2);
        const std::string out = ::testing::internal::GetCapturedStdout();

        const std::string e = c.error;
        const std::string later = c.later_error;
        // Three of the four calls print, in call order. The third line comes from log_sync_error,
        // and update_device_in_db is absent because it reports to the UI log checked below.
        EXPECT_EQ(out, "❌ Грешка при инициализация на базата: " + e +
                           "\nГрешка при зареждане на статистика: " + later +
                           "\nГрешка при запис на лог: " + later + "\n");
        ASSERT_EQ(case_ui.dialogs.size(), 1u);
        EXPECT_EQ(case_ui.dialogs[0].kind, "error");
        EXPECT_EQ(case_ui.dialogs[0].title, "Грешка");
        EXPECT_EQ(case_ui.dialogs[0].text,
                  QString::fromStdString("Грешка при създаване на базата: " + e));
        EXPECT_EQ(case_ui.log, QStringList{QString::fromStdString(
                                   "   ⚠️ Грешка при запис на Device 5 в базата: " + later)});
        EXPECT_TRUE(case_ui.stats_text.isEmpty());  // the line keeps its initial text
        if (!c.file.isEmpty()) {
            // The unusable file must keep its bytes: a failed setup may not overwrite or recreate
            // it.
            EXPECT_EQ(StorageFolder::read(QStringLiteral("data/rfid_database.db")), c.file);
        }
    }
}

TEST_F(DatabaseTest, TwoSuccessesOfOneStationThroughAnotherId) {
    ASSERT_TRUE(setup());
    // The serial number is not an argument of the update; it is looked up in port_details under
    // the port name.
    state.shared.write([](SharedState& s) {
        s.port_details[QStringLiteral("COM3")] =
            PortInfo{QStringLiteral("COM3"), {}, {}, {}, {}, QStringLiteral("A1B2C3D4E5F6")};
    });
    EXPECT_EQ(value("SELECT sync_count FROM devices WHERE device_id = 5"), "0");

    // The arguments are the seconds of the day, then the Unix time: 32707 is 9 * 3600 + 5 * 60 +
    // 7, matching the clock at 09:05:07. The last one is the ID the station answered with, 7
    // instead of its own 5.
    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("TIME_SYNC_OK:ok"),
                                 32707, 5'000'000, true, 7);
    // Moves the clock from 09:05:07 to 09:06:08, in step with the second call's 32768 seconds and
    // 5000061.
    time.advance(std::chrono::seconds(61));
    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("TIME_SYNC_OK:ok"),
                                 32768, 5'000'061, true, 7);

    // The devices row keeps the latest success and counts both. Its description names the
    // differing ID and the first 8 characters of the serial number, while the serial column holds
    // all 12. The description contains vertical bars, hence the other separator.
    EXPECT_EQ(rows(device_row_sql),
              expect_rows({"5#COM3#Device 5 (ID:7) [бл:9] | TIME_SYNC_OK:ok | Синхронизиран на "
                           "09:06:08 | UNIX(2025): 5000061 | SN:A1B2C3D4#2025-03-01 09:06:08#"
                           "5000061#32768#2#2025-03-01 09:06:08#A1B2C3D4E5F6#9#7#Device Writes#"
                           "1#0#0#0"},
                          '#'));
    // Unlike the devices row, sync_logs keeps one entry per success, so the first stamp is still
    // there.
    EXPECT_EQ(rows("SELECT device_id, sync_time, unix_time, seconds_time, com_port, status, "
                   "error_message, verified FROM sync_logs ORDER BY id"),
              expect_rows({"5|2025-03-01 09:05:07|5000000|32707|COM3|SUCCESS|NULL|1",
                           "5|2025-03-01 09:06:08|5000061|32768|COM3|SUCCESS|NULL|1"}));
    EXPECT_EQ(ui.log,
              QStringList(2, QStringLiteral("   💾 Device 5 [бл:9] е записан в базата данни")));
}

TEST_F(DatabaseTest, ASuccessWithItsOwnIdAndNoSerialNumber) {
    ASSERT_TRUE(setup());
    state.shared.write([](SharedState& s) {
        s.port_details[QStringLiteral("COM4")] =
            PortInfo{QStringLiteral("COM4"), {}, {}, {}, {}, {}};
    });
    // The time in the description is computed from the seconds argument, not the clock: 0 gives
    // 00:00:00 although the clock stands at 09:05:07. A negative Unix time is stored as given.
    database.update_device_in_db(ui, 5, QStringLiteral("COM4"), QStringLiteral("info"), 0, -3,
                                 false, 5);
    // An answered ID equal to the station's own adds no ID part to the description, yet it is
    // still stored. An empty serial number becomes NULL and drops its part of the text.
    EXPECT_EQ(rows("SELECT description, serial_number, actual_device_id FROM devices "
                   "WHERE device_id = 5"),
              expect_rows({"Device 5 [бл:9] | info | Синхронизиран на 00:00:00 | "
                           "UNIX(2025): -3#NULL#5"},
                          '#'));
    EXPECT_EQ(value("SELECT verified FROM sync_logs"), "0");
}

// A count at the largest value the column holds stays there, and the success is still
// recorded in full.
TEST_F(DatabaseTest, ASuccessOnARowWhoseCountIsAtItsLimitKeepsTheCountAndRecordsTheRest) {
    ASSERT_TRUE(setup());
    // This is the largest signed 64-bit integer. A plain addition of 1 in SQLite would turn it
    // into a floating-point value, so the update has to stop counting here.
    execute("UPDATE devices SET sync_count = 9223372036854775807 WHERE device_id = 5");
    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"), 32707,
                                 5'000'000, true, 5);
    EXPECT_EQ(rows("SELECT sync_count, com_port, last_sync_unix_time FROM devices "
                   "WHERE device_id = 5"),
              expect_rows({"9223372036854775807|COM3|5000000"}));
    EXPECT_EQ(value("SELECT status FROM sync_logs"), "SUCCESS");
    EXPECT_EQ(ui.log.last(), QStringLiteral("   💾 Device 5 [бл:9] е записан в базата данни"));
}

TEST_F(DatabaseTest, ASuccessOfAStationWithoutARowInsertsOne) {
    ASSERT_TRUE(setup());
    execute("DELETE FROM devices WHERE device_id = 13");
    // No answered ID is passed this time, so actual_device_id ends up NULL rather than the seed's
    // 0.
    database.update_device_in_db(ui, 13, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ok"), 10,
                                 20, true);
    // The inserted row is not a copy of the seed row. The count starts at 1 for this success and
    // route_order is 0 where seeding gave 2, but the start flag and block 20 are derived from the
    // station number again.
    EXPECT_EQ(
        rows("SELECT device_type, com_port, is_active, sync_count, is_start_device, "
             "is_final_device, is_intermediate_final, route_order, firmware_version, "
             "target_block, actual_device_id, last_seen FROM devices WHERE device_id = 13"),
        expect_rows({"Device Writes|/dev/ttyUSB0|1|1|1|0|0|0|NULL|20|NULL|2025-03-01 09:05:07"}));
    EXPECT_EQ(ui.log.last(), QStringLiteral("   💾 Старт (13) [бл:20] е записан в базата данни"));
}

TEST_F(DatabaseTest, AFailureAddsOneErrorRowAndLeavesDevicesAlone) {
    ASSERT_TRUE(setup());
    const auto devices_before = rows("SELECT * FROM devices ORDER BY id");
    ::testing::internal::CaptureStdout();
    // The message contains a quote and SQL text, which must be stored character for character and
    // not run as part of the statement.
    database.log_sync_error(14, QStringLiteral("COM7"), 100, 200,
                            QStringLiteral("Няма отговор'); DROP TABLE devices; --"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rows("SELECT device_id, sync_time, unix_time, seconds_time, com_port, status, "
                   "error_message, verified FROM sync_logs"),
              expect_rows({"14|2025-03-01 09:05:07|200|100|COM7|ERROR|Няма отговор'); DROP TABLE "
                           "devices; --|0"}));
    // A failure belongs to sync_logs alone: port, count and last sync of the station stay as they
    // were.
    EXPECT_EQ(rows("SELECT * FROM devices ORDER BY id"), devices_before);
    EXPECT_TRUE(ui.log.isEmpty());
}

TEST_F(DatabaseTest, AFailedOperationLeavesNothingOfItStored) {
    ASSERT_TRUE(setup());
    // Refusing the log insert hits the second half of a success. If the devices update were
    // committed separately, it would survive and the row comparison below would fail.
    execute(
        "CREATE TRIGGER refuse_logs BEFORE INSERT ON sync_logs "
        "BEGIN SELECT RAISE(ABORT, 'отказано'); END");
    const auto devices_before = rows("SELECT * FROM devices ORDER BY id");

    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"), 1, 2, true);
    ::testing::internal::CaptureStdout();
    database.log_sync_error(5, QStringLiteral("COM3"), 1, 2, QStringLiteral("e"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Грешка при запис на лог: отказано\n");

    // The success line is missing as well: the log holds just the error, so nothing is announced
    // as saved before it is.
    EXPECT_EQ(ui.log, QStringList{QStringLiteral("   ⚠️ Грешка при запис на Device 5 в базата: "
                                                 "отказано")});
    EXPECT_EQ(rows("SELECT * FROM devices ORDER BY id"), devices_before);
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_logs"), "0");

    // Seeding is one transaction too: a refused insert leaves none of the others.
    execute(
        "DROP TRIGGER refuse_logs; DELETE FROM devices WHERE device_id IN (1, 2);"
        "CREATE TRIGGER refuse_two BEFORE INSERT ON devices WHEN NEW.device_id = 2 "
        "BEGIN SELECT RAISE(ABORT, 'отказано'); END");
    database.close();
    // Seeding reaches station 1 before station 2, so 1 has been inserted when the trigger refuses
    // 2. A count of 0 shows that the insert of 1 was rolled back too.
    DeviceDatabase restarted(state, time);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(restarted.setup_database(ui));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "❌ Грешка при инициализация на базата: отказано\n");
    EXPECT_EQ(value("SELECT COUNT(*) FROM devices WHERE device_id IN (1, 2)"), "0");
}

TEST_F(DatabaseTest, StatisticsLine) {
    ASSERT_TRUE(setup());
    // The 13 are the seeded stations 1 to 10, 13, 14 and 15. Nothing is discovered, assigned or
    // synced yet.
    refresh_statistics(database, ui);
    EXPECT_EQ(ui.stats_text,
              "БазаДанни: 13/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | Посл: Никога");

    // Rows 0 and 99 never count, nor a writer made inactive outside the tool.
    execute(
        "UPDATE devices SET is_active = 0 WHERE device_id = 4;"
        "UPDATE devices SET last_sync_time = '2025-02-28 23:59:59' WHERE device_id = 6");
    // The figures have separate sources: discovery and assignments are counted from the shared
    // state, the first figure from the table. Fifteen ports with a learned ID show as 15/13, so
    // that count is not capped at the roster size.
    state.shared.write([&](SharedState& s) {
        s.discovered_devices[13] = DiscoveryRecord{};
        s.discovered_devices[1] = DiscoveryRecord{};
        s.device_assignments.set(13, QStringLiteral("COM3"));
        for (int i = 0; i < 15; ++i)
            s.actual_device_ids.set(QStringLiteral("COM%1").arg(i), 40 + i);
    });
    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"), 1, 2, true);
    time.advance(std::chrono::hours(24 * 3));  // a later day still shows the newest stamp's time

    refresh_statistics(database, ui);
    // Station 4 is inactive, which leaves 12. The stamp of station 5, 2025-03-01 09:05:07, is
    // newer than the one given to station 6, and just its hours and minutes are shown.
    EXPECT_EQ(ui.stats_text,
              "БазаДанни: 12/13 | Открити: 2/13 | Назначени: 1/13 | ID: 15/13 | Посл: 09:05");
}

// "Посл:" is the time of the last time-set that succeeded: failures logged after it, for the
// same station or another, leave it where it was, and failures alone give none.
TEST_F(DatabaseTest, LastSyncIsTheLastSuccessNotTheLastAttempt) {
    ASSERT_TRUE(setup());
    database.log_sync_error(5, QStringLiteral("COM3"), 1, 2, QStringLiteral("няма отговор"));
    std::optional<Statistics> figures = database.load_statistics();
    ASSERT_TRUE(figures.has_value());
    // With nothing but a failure logged there is no value at all, which the statistics line shows
    // as its word for never.
    EXPECT_EQ(figures->last_sync_time, std::nullopt);

    // The success falls at 09:05:07 plus 10 minutes, so 09:15:07. The two failures come two hours
    // later, and their stamps must not replace it.
    time.advance(std::chrono::minutes(10));
    database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"), 3, 4, true);
    time.advance(std::chrono::hours(2));
    database.log_sync_error(5, QStringLiteral("COM3"), 5, 6, QStringLiteral("няма отговор"));
    database.log_sync_error(6, QStringLiteral("COM4"), 5, 6, QStringLiteral("грешен отговор"));
    figures = database.load_statistics();
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->last_sync_time, QStringLiteral("2025-03-01 09:15:07"));
}

// {active_count} counts the active roster rows of `devices`, not the distinct IDs: a file
// made without the UNIQUE rule may hold a station twice, and then both rows count.
TEST_F(DatabaseTest, StatisticsCountEveryActiveRosterRow) {
    QDir().mkpath(QStringLiteral("data"));
    // Derived from the real schema text so that the columns stay in step with it. The 7 characters
    // are the word with its leading space; if the schema lost that word, find() would return npos
    // and replace() would throw.
    std::string without_unique = create_devices_table;
    without_unique.replace(without_unique.find(" UNIQUE"), 7, "");
    // Has to run before setup(), which then keeps this table instead of creating one with the
    // constraint.
    execute(without_unique.c_str());
    ASSERT_TRUE(setup());
    execute("INSERT INTO devices (device_id, is_active) VALUES (5, 1), (99, 1)");

    const std::optional<Statistics> figures = database.load_statistics();
    ASSERT_TRUE(figures.has_value());
    // 13 seeded roster rows plus the second row of station 5 make 14; the extra row of station 99
    // is outside the roster and adds nothing.
    EXPECT_EQ(figures->in_database, 14);
}

TEST_F(DatabaseTest, UsesAfterCloseFailAndAreReported) {
    ASSERT_TRUE(setup());
    database.close();
    ::testing::internal::CaptureStdout();
    // A closed database gives its own message, distinct from that of one that could not be opened,
    // and is not reopened on demand.
    refresh_statistics(database, ui);
    database.update_device_in_db(ui, 1, QStringLiteral("COM3"), QStringLiteral("ok"), 1, 2, true);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Грешка при зареждане на статистика: базата данни е затворена\n");
    EXPECT_EQ(ui.log, QStringList{QStringLiteral("   ⚠️ Грешка при запис на Device 1 в базата: "
                                                 "базата данни е затворена")});
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_logs"), "0");
}

TEST_F(DatabaseTest, WorkersAndTheUiThreadShareTheConnection) {
    ASSERT_TRUE(setup());
    // The worker gets its own recorder, so the two threads share the database but no
    // unsynchronised test object.
    testing::RecordingUi worker_ui;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            database.update_device_in_db(worker_ui, 5, QStringLiteral("COM3"), QStringLiteral("ok"),
                                         i, i, true);
    });
    ::testing::internal::CaptureStdout();
    // These failures and statistics reads interleave with the worker's updates in no fixed order,
    // so the checks below rely on totals alone.
    for (int i = 0; i < 20; ++i) {
        database.log_sync_error(6, QStringLiteral("COM4"), i, i, QStringLiteral("e"));
        refresh_statistics(database, ui);
    }
    // The join comes before the capture ends and the tables are read, so all 20 updates are
    // finished by then.
    worker.join();
    // Errors from this thread's calls would be printed here. The worker's errors would go to its
    // own recorder, so the two counts below are what reveal a lost update.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(value("SELECT sync_count FROM devices WHERE device_id = 5"), "20");
    // 20 successes from the worker and 20 failures from this thread.
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_logs"), "40");
}

TEST(SqliteConnection, WaitsForABusyFileInsteadOfFailingAtOnce) {
    StorageFolder folder;
    SqliteConnection db(QStringLiteral("data/rfid_database.db"));
    // The timeout belongs to a connection, so it is read back through the same one whose
    // constructor is being checked.
    SqliteStatement timeout = db.prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(timeout.step());
    // The unit is milliseconds. At least 2 seconds lets another user of the file finish, and at
    // most 10 limits how long a caller can be held up.
    EXPECT_GE(timeout.integer(0), 2000);
    EXPECT_LE(timeout.integer(0), 10000);
}

}  // namespace
}  // namespace vedrikon
