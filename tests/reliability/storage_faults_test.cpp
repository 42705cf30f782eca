// The stores under faults from outside the program: another program holding the database's
// write lock, a read-only data folder, the configuration file replaced while the program
// runs, and thousands of generated configuration files. The program keeps running, says
// what happened, and loses nothing it had stored.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "storage/config_file.h"
#include "storage/device_database.h"
#include "storage/sqlite_connection.h"
#include "storage/storage_folder.h"
#include "support/database_rows.h"
#include "support/recording_ui.h"
#include "support/unprivileged.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using testing::RecordingUi;
using testing::StorageFolder;
using testing::VirtualTime;

// COUNT(*) gives one row even on an empty table, so 0 means no successes, while -1 means the query
// returned nothing; no expected count below can match -1.
int success_rows() {
    const auto rows =
        testing::database_rows("SELECT COUNT(*) FROM sync_logs WHERE status = 'SUCCESS'");
    return rows.empty() ? -1 : rows[0][0].toInt();
}

// Members are built in this order and destroyed in reverse: folder exists before either store and
// outlives both, and state and time must precede database and config, which are constructed from
// them.
struct Stores {
    StorageFolder folder;
    AppState state;
    VirtualTime time;
    RecordingUi ui;
    DeviceDatabase database{state, time};
    ConfigFile config{state, time, time};
};

TEST(StorageFaults, AWriteLockHeldBrieflyByAnotherProgramIsWaitedFor) {
    Stores s;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(s.database.setup_database(s.ui));
    s.database.update_device_in_db(s.ui, 1, QStringLiteral("COM3"), QStringLiteral("Device 1"), 10,
                                   20);

    // The lock is taken on this thread before the releasing thread starts, so the second record
    // cannot slip in ahead of it.
    SqliteConnection other(QStringLiteral("data/rfid_database.db"));
    other.execute("BEGIN EXCLUSIVE");
    std::thread release([&other] {
        // This sleep is real, not VirtualTime. It has to stay shorter than the database's busy
        // time-out, or the record would fail with a warning instead of waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.execute("COMMIT");
    });
    s.database.update_device_in_db(s.ui, 2, QStringLiteral("COM4"), QStringLiteral("Device 2"), 11,
                                   21);
    // Joined before other is destroyed, because the thread uses it by reference, and before the
    // rows are counted, so that the exclusive lock is certainly gone.
    release.join();
    ::testing::internal::GetCapturedStdout();

    // A failed record logs a line with this sign, as the next test shows, so its absence together
    // with two rows means the second record waited and then succeeded.
    EXPECT_FALSE(s.ui.log.join('\n').contains(QStringLiteral("⚠️")))
        << s.ui.log.join('\n').toStdString();
    EXPECT_EQ(success_rows(), 2);
}

TEST(StorageFaults, AWriteLockHeldLongerThanTheBusyWaitKeepsTheRecordUntilItIsReleased) {
    Stores s;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(s.database.setup_database(s.ui));
    s.database.update_device_in_db(s.ui, 1, QStringLiteral("COM3"), QStringLiteral("Device 1"), 10,
                                   20);
    {
        SqliteConnection other(QStringLiteral("data/rfid_database.db"));
        other.execute("BEGIN EXCLUSIVE");
        // One record under the lock: it waits out the busy time-out once, then is kept.
        s.database.update_device_in_db(s.ui, 2, QStringLiteral("COM4"), QStringLiteral("Device 2"),
                                       11, 21);
        EXPECT_EQ(s.database.kept_record_count(), 1u);
        other.execute("ROLLBACK");
    }
    // Once the other program lets go, the kept record goes in before the next one.
    s.database.update_device_in_db(s.ui, 4, QStringLiteral("COM6"), QStringLiteral("Device 4"), 13,
                                   23);
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(s.ui.log.size(), 4);
    EXPECT_TRUE(
        s.ui.log[1].startsWith(QStringLiteral("   ⚠️ Грешка при запис на Device 2 в базата: ")));
    EXPECT_TRUE(s.ui.log[1].contains(QStringLiteral("locked"))) << s.ui.log[1].toStdString();
    EXPECT_EQ(s.ui.log[2], "💾 Задържаните записи са записани в базата данни: 1");
    EXPECT_EQ(testing::database_rows("SELECT device_id, unix_time FROM sync_logs ORDER BY id"),
              (std::vector<QStringList>{{"1", "20"}, {"2", "21"}, {"4", "23"}}));
    EXPECT_EQ(s.database.kept_record_count(), 0u);
}

// The data folder and its files become read-only while the program runs (a write-protected
// stick, a changed owner): saves fail with their own words, records wait in memory, and
// what was stored before stays as it was; once writable again, the waiting records go in.
TEST(StorageFaults, AReadOnlyDataFolderRefusesSavesKeepsRecordsAndKeepsWhatWasStored) {
    const testing::Unprivileged unprivileged;
    if (!testing::Unprivileged::permissions_bind())
        GTEST_SKIP() << "this user writes into read-only folders";
    Stores s;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(s.database.setup_database(s.ui));
    s.config.load_config();
    s.state.shared.write(
        [&](SharedState& shared) { shared.actual_device_ids.set(QStringLiteral("COM3"), 13); });
    ASSERT_TRUE(s.config.save_config());
    s.database.update_device_in_db(s.ui, 13, QStringLiteral("COM3"), QStringLiteral("Старт"), 10,
                                   20);
    const QByteArray config_before = StorageFolder::read(QStringLiteral("data/config.json"));

    const auto read_only = QFile::ReadOwner | QFile::ReadUser;
    QFile::setPermissions(QStringLiteral("data/config.json"), read_only);
    QFile::setPermissions(QStringLiteral("data/rfid_database.db"), read_only);
    // The journal stays after the first commit (emptied, not deleted): its file is as
    // read-only as the rest.
    QFile::setPermissions(QStringLiteral("data/rfid_database.db-journal"), read_only);
    QFile::setPermissions(QStringLiteral("data"), read_only | QFile::ExeOwner | QFile::ExeUser);

    s.state.shared.write(
        [&](SharedState& shared) { shared.actual_device_ids.set(QStringLiteral("COM4"), 1); });
    EXPECT_FALSE(s.config.save_config());
    s.database.update_device_in_db(s.ui, 1, QStringLiteral("COM4"), QStringLiteral("Device 1"), 11,
                                   21);
    s.database.log_sync_error(2, QStringLiteral("COM5"), 12, 22, QStringLiteral("няма отговор"));
    refresh_statistics(s.database, s.ui);
    const std::string console = ::testing::internal::GetCapturedStdout();

    const auto writable = read_only | QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(QStringLiteral("data"), writable | QFile::ExeOwner | QFile::ExeUser);
    QFile::setPermissions(QStringLiteral("data/config.json"), writable);
    QFile::setPermissions(QStringLiteral("data/rfid_database.db"), writable);
    QFile::setPermissions(QStringLiteral("data/rfid_database.db-journal"), writable);

    EXPECT_NE(console.find("❌ Грешка при запазване на конфигурация: "), std::string::npos)
        << console;
    ASSERT_FALSE(s.ui.log.isEmpty());
    EXPECT_TRUE(
        s.ui.log.back().startsWith(QStringLiteral("   ⚠️ Грешка при запис на Device 1 в базата: ")))
        << s.ui.log.join('\n').toStdString();
    EXPECT_TRUE(s.ui.log.back().endsWith(
        QStringLiteral("записът се пази и ще бъде записан, щом базата данни позволи")));
    EXPECT_EQ(StorageFolder::read(QStringLiteral("data/config.json")), config_before);
    EXPECT_EQ(success_rows(), 1);  // the start station, recorded before
    EXPECT_EQ(StorageFolder::data_files(),
              (QStringList{QStringLiteral("config.json"), QStringLiteral("rfid_database.db"),
                           QStringLiteral("rfid_database.db-journal")}));

    // Writable again: both stores work on without a restart.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(s.config.save_config());
    s.database.update_device_in_db(s.ui, 1, QStringLiteral("COM4"), QStringLiteral("Device 1"), 11,
                                   21);
    ::testing::internal::GetCapturedStdout();
    // The start station, the success and the failure kept while read-only, the new success.
    EXPECT_EQ(testing::database_rows("SELECT device_id, status FROM sync_logs ORDER BY id"),
              (std::vector<QStringList>{
                  {"13", "SUCCESS"}, {"1", "SUCCESS"}, {"2", "ERROR"}, {"1", "SUCCESS"}}));
    EXPECT_EQ(s.ui.log.mid(s.ui.log.size() - 2),
              (QStringList{"💾 Задържаните записи са записани в базата данни: 2",
                           "   💾 Device 1 [бл:4] е записан в базата данни"}));
}

TEST(StorageFaults, AConfigurationFileReplacedWhileRunningIsOverwrittenWithWhatWasKnown) {
    Stores s;
    ::testing::internal::CaptureStdout();
    s.config.load_config();
    s.state.shared.write(
        [&](SharedState& shared) { shared.actual_device_ids.set(QStringLiteral("COM7"), 14); });
    ASSERT_TRUE(s.config.save_config());
    // In turn: broken JSON, valid JSON that is not an object, an empty file, a known key with a
    // value of the wrong type, and bytes that can never occur in UTF-8.
    const std::vector<QByteArray> replacements = {
        "{ not json", "[1, 2, 3]", "", "{\"baud_rate\": \"fast\"}", QByteArray(4096, '\xff')};
    for (const QByteArray& replacement : replacements) {
        SCOPED_TRACE(replacement.left(20).toStdString());
        StorageFolder::write(QStringLiteral("data/config.json"), replacement);
        s.state.shared.write(
            [&](SharedState& shared) { shared.actual_device_ids.set(QStringLiteral("COM8"), 3); });
        // The file is not loaded again before this save, so what is written has to come from the
        // running program's memory and not from the replacement.
        s.config.save_port_mapping();

        // A fresh state knows nothing of the ports, so both IDs below can only have come from the
        // file.
        AppState reloaded;
        ConfigFile(reloaded, s.time, s.time).load_config();
        EXPECT_EQ(reloaded.learned_id(QStringLiteral("COM7")), 14);
        EXPECT_EQ(reloaded.learned_id(QStringLiteral("COM8")), 3);
    }
    ::testing::internal::GetCapturedStdout();
}

// Configuration files as an editor, a crash or another program could leave them: valid
// JSON with values of every type under the known keys, and broken text.
QByteArray generated_config(std::mt19937& random) {
    // Both bounds are inclusive, so an index runs from 0 to the array's size minus one; adding a
    // key or value means raising the matching bound below.
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static const char* keys[] = {
        "baud_rate",          "base_year", "actual_device_ids", "port_device_mapping",
        "device_assignments", "timeout",   "auto_sync",         "other"};
    // Any value can land under any key. Some are out of range on purpose: 2147483648 is one more
    // than a 32-bit int holds, and 99999999999999999999 does not fit in 64 bits.
    static const char* values[] = {"9600",
                                   "-1",
                                   "0",
                                   "2147483648",
                                   "1e308",
                                   "2025",
                                   "1900",
                                   "\"2030\"",
                                   "null",
                                   "true",
                                   "[]",
                                   "{}",
                                   "{\"COM3\": 5}",
                                   "{\"COM3\": \"x\", \"\": -7}",
                                   "[1, {\"a\": 2}]",
                                   "\"СОМ7\"",
                                   "99999999999999999999",
                                   "{\"COM4\": 1e9}"};
    QByteArray text = "{";
    // Zero entries give "{}". Keys are drawn independently, so the same one can appear twice in a
    // file.
    const int count = pick(0, 6);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += QByteArray("\"") + keys[pick(0, 7)] + "\": " + values[pick(0, 17)];
    }
    text += "}";
    // About one file in six is cut, anywhere from empty to its full length, which leaves it whole.
    if (pick(0, 5) == 0) text.truncate(pick(0, static_cast<int>(text.size())));  // cut short
    // About one in ten gets a broken UTF-8 sequence: 0xC3 announces a two-byte character, but 0x28
    // is a plain parenthesis. A file already cut short can get it too.
    if (pick(0, 9) == 0) text.insert(pick(0, static_cast<int>(text.size())), "\xc3\x28");
    return text;
}

TEST(StorageFaults, GeneratedConfigurationFilesLoadAndSaveWithoutLoss) {
    // The fixed seed repeats the same files on every run with the same standard library, and the
    // trace prints the text that failed.
    std::mt19937 random(20250301);
    StorageFolder folder;
    VirtualTime time;
    for (int i = 0; i < 1200; ++i) {
        const QByteArray text = generated_config(random);
        SCOPED_TRACE(text.toStdString());
        StorageFolder::write(QStringLiteral("data/config.json"), text);
        AppState state;
        ConfigFile config(state, time, time);
        ASSERT_NO_THROW(config.load_config());
        // Any stored baud rate is read; one the port refuses fails that opening, reported.
        ASSERT_NO_THROW((void)state.baud_rate());
        // Saving syncs the file to disk: every 20th input goes round the whole trip.
        if (i % 20 != 0) continue;
        // Read after loading, whatever the load made of the generated value: the trip must
        // preserve the year in use, not the text in the file.
        const int base_year = state.current_time_base().base_year;
        // No generated value mentions COM9, so finding it after the reload proves that this save
        // reached the file.
        state.shared.write(
            [&](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM9"), 9); });
        ASSERT_NO_THROW(config.save_config());
        AppState reloaded;
        ConfigFile(reloaded, time, time).load_config();
        ASSERT_EQ(reloaded.learned_id(QStringLiteral("COM9")), 9);
        ASSERT_EQ(reloaded.current_time_base().base_year, base_year);
        // Empties the folder after each of the 60 full trips (i = 0, 20, ... 1180), so nothing
        // left by one trip can affect later inputs.
        for (const QString& name : StorageFolder::data_files())
            QFile::remove(QStringLiteral("data/") + name);
    }
}

}  // namespace
}  // namespace vedrikon
