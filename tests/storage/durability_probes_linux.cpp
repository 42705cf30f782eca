// The operations the durability tests trace (durability_linux_test.cpp): each runs in a
// process of its own under strace, in a folder the checking test makes and removes. They
// are never run on their own: ctest does not list them (tests/CMakeLists.txt), and outside
// a traced process they do nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "model/working_folders.h"
#include "reports/export_file.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "storage/sqlite_connection.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

// The probes run only inside the traced process, in the folder it was given.
bool enter_probe_folder() {
    const QString folder = qEnvironmentVariable("VEDRIKON_DURABILITY_FOLDER");
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

TEST(DurabilityProbe, WorkingFolders) {
    if (!enter_probe_folder()) return;
    create_directories();
}

TEST(DurabilityProbe, ConfigurationSave) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    testing::VirtualTime time;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();  // writes the defaults
    state.shared.write([](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM3"), 13); });
    ASSERT_TRUE(config.save_config());
}

// A named pipe where the configuration should be: never opened, moved aside at start.
TEST(DurabilityProbe, UnreadableConfigurationMovedAside) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    ASSERT_EQ(::mkfifo("data/config.json", 0600), 0);
    testing::VirtualTime time;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
}

// A plain file that cannot be used: copied aside at start.
TEST(DurabilityProbe, UnreadableConfigurationCopiedAside) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    QFile damaged(QStringLiteral("data/config.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"({"actual_device_ids": {"COM3": 13}, )");
    damaged.close();
    testing::VirtualTime time;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
}

TEST(DurabilityProbe, Exports) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("exports")));
    for (const char* content : {"first\n", "second, over the first\n"})
        write_export_file(QStringLiteral("exports/results.txt"), ExportFileKind::text,
                          [&](QIODevice& file) { file.write(content); });
}

TEST(DurabilityProbe, DatabaseCommits) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    testing::VirtualTime time;
    testing::RecordingUi ui;
    AppState state;
    DeviceDatabase database(state, time);
    ASSERT_TRUE(database.setup_database(ui));
    for (const int device : {13, 1, 2})
        database.update_device_in_db(ui, device, QStringLiteral("COM3"), QStringLiteral("ok"),
                                     36000, 1000);
}

// A database an earlier version kept in the journal's deleting mode, with a row in it.
TEST(DurabilityProbe, DatabaseFromAnEarlierVersion) {
    if (!enter_probe_folder()) return;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    {
        SqliteConnection earlier(QStringLiteral("data/rfid_database.db"));
        earlier.execute("PRAGMA journal_mode = DELETE");
        earlier.execute("CREATE TABLE earlier (x INTEGER)");
    }
    testing::VirtualTime time;
    testing::RecordingUi ui;
    AppState state;
    DeviceDatabase database(state, time);
    ASSERT_TRUE(database.setup_database(ui));
    database.update_device_in_db(ui, 13, QStringLiteral("COM3"), QStringLiteral("ok"), 36000, 1000);
}

}  // namespace
}  // namespace vedrikon
