// How a commit ends, as SQLite asks it of the platform's files (recorded between SQLite and
// the system's calls, so the same test checks the Linux build and the Windows build under
// wine): by emptying the journal and flushing it, never by deleting it. A deletion is an
// entry of the folder, which only a flush of the folder makes durable and which SQLite
// cannot flush on Windows.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "storage/config_file.h"
#include "storage/database_fixture.h"
#include "support/recording_sqlite_vfs.h"

namespace vedrikon {
namespace {

using testing::DatabaseTest;

const std::string journal = "rfid_database.db-journal";

std::string listed(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += call + '\n';
    return text;
}

// Every commit of the program's connection: the journal cut to nothing, flushed at once.
// The first start (the tables, the stations) and a row written, on a new file and on one
// an earlier version left in the deleting mode with its journal gone.
TEST_F(DatabaseTest, EveryCommitEndsWithTheJournalEmptiedAndFlushedNeverDeleted) {
    for (const bool earlier_version : {false, true}) {
        SCOPED_TRACE(earlier_version ? "a file of an earlier version" : "a new file");
        testing::StorageFolder case_folder;
        if (earlier_version) execute("PRAGMA journal_mode = DELETE; CREATE TABLE earlier (x)");
        AppState case_state;
        DeviceDatabase db(case_state, time);

        const testing::RecordingSqliteVfs vfs;
        ::testing::internal::CaptureStdout();
        const bool opened = db.setup_database(ui);
        db.update_device_in_db(ui, 13, QStringLiteral("COM3"), QStringLiteral("ok"), 36000, 1000);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened) << out;
        const std::vector<std::string> calls = vfs.calls();

        std::size_t commits = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] != "truncate " + journal + " 0") continue;
            ++commits;
            ASSERT_LT(i + 1, calls.size()) << listed(calls);
            EXPECT_EQ(calls[i + 1], "sync " + journal) << listed(calls);
        }
        EXPECT_EQ(commits, 3u) << listed(calls);  // the tables, the stations, the row
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete " + journal), 0) << listed(calls);
        db.close();
        // The journal stays, empty: nothing in it to roll back.
        EXPECT_TRUE(QFileInfo(QStringLiteral("data/") + QString::fromStdString(journal)).isFile());
        EXPECT_EQ(QFileInfo(QStringLiteral("data/") + QString::fromStdString(journal)).size(), 0);
        EXPECT_EQ(value("SELECT sync_count FROM devices WHERE device_id = 13"), "1");
    }
}

// The empty journal is the database's own: the start's removal of what interrupted saves
// left in data/ leaves it, however old, and the next start commits through it.
TEST_F(DatabaseTest, TheEmptyJournalOutlivesTheStartsCleaning) {
    ASSERT_TRUE(setup());
    database.close();
    const QString path = QStringLiteral("data/") + QString::fromStdString(journal);
    ASSERT_EQ(QFileInfo(path).size(), 0);

    time.set(TimePoint{std::chrono::milliseconds{QDateTime::currentMSecsSinceEpoch()}} +
             std::chrono::hours{24});
    AppState restarted_state;
    ConfigFile config(restarted_state, time, time);
    ::testing::internal::CaptureStdout();
    config.remove_interrupted_saves();
    DeviceDatabase restarted(restarted_state, time);
    const bool opened = restarted.setup_database(ui);
    restarted.update_device_in_db(ui, 13, QStringLiteral("COM3"), QStringLiteral("ok"), 1, 2);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(opened) << out;
    restarted.close();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(value("SELECT sync_count FROM devices WHERE device_id = 13"), "1");
}

// A database whose journal cannot be put in the truncating mode (one kept in memory, which
// has no journal file) is not used: a commit there would not survive a power cut.
TEST_F(DatabaseTest, ADatabaseWhoseJournalCannotTruncateIsNotUsed) {
    DeviceDatabase in_memory(state, time, QStringLiteral(":memory:"));
    ::testing::internal::CaptureStdout();
    const bool opened = in_memory.setup_database(ui);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(opened);
    const std::string reason = "режимът на журнала остана \"memory\" вместо \"truncate\"";
    EXPECT_EQ(out, "❌ Грешка при инициализация на базата: " + reason + "\n");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].text,
              QString::fromStdString("Грешка при създаване на базата: " + reason));
}

}  // namespace
}  // namespace vedrikon
