#include "storage/config_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "storage/atomic_file.h"
#include "storage/config_defaults.h"
#include "storage/storage_folder.h"
#include "support/shared_snapshot.h"
#include "support/unprivileged.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using testing::shared_snapshot;
using testing::StorageFolder;

const QString config_path = QStringLiteral("data/config.json");

// The clock (UTC) and the sleeper (virtual: a retried save waits without sleeping) of
// every file here.
testing::VirtualTime time;

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(VEDRIKON_TEST_FIXTURES "/storage/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Runs the action with standard output captured; returns what was printed.
template <typename Action>
std::string printed(Action&& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

TEST(ConfigFile, FirstStartWritesTheDefaultFileByteForByte) {
    StorageFolder folder;
    AppState state;
    ConfigFile config(state, time, time);
    const std::string out = printed([&] { config.load_config(); });

    EXPECT_EQ(out, "");  // a missing file is created silently
    EXPECT_EQ(StorageFolder::read_text(config_path), fixture("first_start_config.json"));
    EXPECT_EQ(shared_snapshot(state).config.json(), default_config());
    EXPECT_EQ(shared_snapshot(state).time_base.base_year, 2025);
    EXPECT_TRUE(shared_snapshot(state).actual_device_ids.empty());
}

// The file is text like any other of the platform's: CR LF on Windows, LF elsewhere. A
// file carried between the two, with either ending, loads the same.
TEST(ConfigFile, WrittenWithTheNativeLineEndingAndReadWithEither) {
    StorageFolder folder;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    QByteArray expected = fixture("first_start_config.json");
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    EXPECT_EQ(StorageFolder::read(config_path), expected);

    const QByteArray lf =
        R"({"baud_rate": 19200, "actual_device_ids": {"COM3": 13}, "base_year": 2026})";
    for (const QByteArray& line_break : {QByteArray("\n"), QByteArray("\r\n")}) {
        StorageFolder::write(config_path, QByteArray(lf).replace(", ", "," + line_break));
        AppState loaded;
        ConfigFile(loaded, time, time).load_config();
        EXPECT_EQ(loaded.baud_rate(), 19200);
        EXPECT_EQ(loaded.learned_id(QStringLiteral("COM3")), 13);
        EXPECT_EQ(loaded.current_time_base().base_year, 2026);
    }
}

TEST(ConfigFile, LoadingCases) {
    const std::string failure = "❌ Грешка при зареждане на конфигурация: ";
    const ordered_json defaults = default_config();
    struct Case {
        const char* name;
        QByteArray file;
        bool load_fails;
        int base_year;
        std::vector<std::pair<QString, int>> ids;
        const char* console_contains;  // besides the failure line
    };
    const std::vector<Case> cases = {
        {"only base_year", R"({"base_year": 2020})", false, 2020, {}, ""},
        {"unknown keys and learned IDs",
         R"({"zeta": [1, {"a": null}], "actual_device_ids": {"COM3": 13, "СОМ4": 99}})",
         false,
         2025,
         {{"COM3", 13}, {"СОМ4", 99}},
         ""},
        {"base_year as text", R"({"base_year": "2020"})", true, 2025, {}, "base_year"},
        {"base_year as float", R"({"base_year": 2020.0})", true, 2025, {}, "base_year"},
        {"base_year as boolean", R"({"base_year": true})", true, 2025, {}, "base_year"},
        {"base_year out of the calendar", R"({"base_year": 99999})", true, 2025, {}, "99999"},
        {"base_year beyond int", R"({"base_year": 99999999999999})", true, 2025, {}, ""},
        {"IDs kept when base_year fails",
         R"({"actual_device_ids": {"COM3": 5}, "base_year": "x"})",
         true,
         2025,
         {{"COM3", 5}},
         ""},
        {"top-level array", R"([{"base_year": 2020}])", true, 2025, {}, "array"},
        {"top-level number", "42", true, 2025, {}, "number"},
        {"empty file", "", true, 2025, {}, "parse error"},
        {"truncated file",
         R"({"baud_rate": 9600, "actual_device_ids": {"COM)",
         true,
         2025,
         {},
         "parse error"},
        {"invalid UTF-8", "{\"last_com_port\": \"COM\xff\"}", true, 2025, {}, "UTF-8"},
        {"IDs that are not whole numbers",
         R"({"actual_device_ids": {"COM1": 1, "COM2": "2", "COM3": 3.5, "COM4": null, "COM5": 5}})",
         false,
         2025,
         {{"COM1", 1}, {"COM5", 5}},
         "\"COM2\": \"2\""},
        {"IDs not a map",
         R"({"actual_device_ids": [["COM1", 1]]})",
         false,
         2025,
         {},
         "actual_device_ids"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder folder;
        StorageFolder::write(config_path, c.file);
        AppState state;
        ConfigFile config(state, time, time);
        const std::string out = printed([&] { config.load_config(); });

        EXPECT_EQ(out.rfind(failure, 0) == 0, c.load_fails) << out;
        EXPECT_NE(out.find(c.console_contains), std::string::npos) << out;
        EXPECT_EQ(shared_snapshot(state).time_base.base_year, c.base_year);
        EXPECT_EQ(shared_snapshot(state).time_base.base_unix_time,
                  TimeBase::for_year(c.base_year, time)->base_unix_time);
        OrderedMap<QString, int> expected_ids;
        for (const auto& [port, id] : c.ids) expected_ids.set(port, id);
        EXPECT_EQ(shared_snapshot(state).actual_device_ids, expected_ids);
        if (c.load_fails)
            EXPECT_EQ(shared_snapshot(state).config.json(), defaults);
        else
            EXPECT_EQ(shared_snapshot(state).config.json(),
                      ordered_json::parse(c.file.toStdString()));
        // Loading never writes: the file is as it was until the next save.
        EXPECT_EQ(StorageFolder::read(config_path), c.file);
    }
}

TEST(ConfigFile, SaveKeepsTheLoadedOrderCarriesUnknownKeysAndAppendsNewOnes) {
    StorageFolder folder;
    StorageFolder::write(
        config_path, R"({"zeta": {"nested": [1, "две"]}, "baud_rate": 19200, "base_year": 2024})");
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    state.shared.write(
        [&](SharedState& s) { s.actual_device_ids.set(QStringLiteral("СОМ3"), 13); });

    EXPECT_TRUE(config.save_config());
    EXPECT_EQ(QString::fromUtf8(StorageFolder::read_text(config_path)),
              QStringLiteral("{\n"
                             "    \"zeta\": {\n"
                             "        \"nested\": [\n"
                             "            1,\n"
                             "            \"две\"\n"
                             "        ]\n"
                             "    },\n"
                             "    \"baud_rate\": 19200,\n"
                             "    \"base_year\": 2024,\n"
                             "    \"actual_device_ids\": {\n"
                             "        \"СОМ3\": 13\n"
                             "    }\n"
                             "}"));
}

TEST(ConfigFile, ClearingTheIdsOfAFileHoldingOnlyTheBaseYear) {
    StorageFolder folder;
    StorageFolder::write(config_path, R"({"base_year": 2020})");
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    EXPECT_EQ(state.baud_rate(), 9600);  // the reader's own fall-back

    state.shared.write([&](SharedState& s) { s.actual_device_ids.clear(); });
    EXPECT_TRUE(config.save_config());
    EXPECT_EQ(StorageFolder::read_text(config_path),
              "{\n    \"base_year\": 2020,\n    \"actual_device_ids\": {}\n}");
}

TEST(ConfigFile, AssignmentAndPortMappingSavers) {
    StorageFolder folder;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    state.shared.write([&](SharedState& s) {  // learned by identification, not assigned
        ordered_json mapping = s.config.json().value("port_device_mapping", ordered_json::object());
        mapping["COM9"] = 7;
        s.config.set("port_device_mapping", mapping);
    });

    struct Case {
        const char* name;
        std::vector<std::pair<int, QString>> assignments;
        const char* assignments_line;
        ordered_json file_assignments;
        ordered_json file_mapping;
    };
    const std::vector<Case> cases = {
        {"two stations",
         {{13, "COM3"}, {1, "COM4"}},
         "✅ Назначенията са запазени: {13: 'COM3', 1: 'COM4'}\n",
         {{"13", "COM3"}, {"1", "COM4"}},
         {{"COM3", 13}, {"COM4", 1}}},
        {"same port twice: the later station wins",
         {{13, "COM3"}, {1, "COM4"}, {2, "COM3"}},
         "✅ Назначенията са запазени: {13: 'COM3', 1: 'COM4', 2: 'COM3'}\n",
         {{"13", "COM3"}, {"1", "COM4"}, {"2", "COM3"}},
         {{"COM3", 2}, {"COM4", 1}}},
        {"an empty port is not mapped",
         {{5, ""}, {6, "/dev/ttyUSB0"}},
         "✅ Назначенията са запазени: {5: '', 6: '/dev/ttyUSB0'}\n",
         {{"5", ""}, {"6", "/dev/ttyUSB0"}},
         {{"/dev/ttyUSB0", 6}}},
        {"cleared",
         {},
         "✅ Назначенията са запазени: {}\n",
         ordered_json::object(),
         ordered_json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.shared.write([&](SharedState& s) { s.device_assignments.clear(); });
        for (const auto& [id, port] : c.assignments)
            state.shared.write([&](SharedState& s) { s.device_assignments.set(id, port); });

        const std::string out = printed([&] {
            config.save_device_assignments();
            config.save_port_mapping();
        });
        EXPECT_EQ(out, std::string(c.assignments_line) + "✅ Мапването на портове е запазено\n");
        const ordered_json file =
            ordered_json::parse(StorageFolder::read(config_path).toStdString());
        EXPECT_EQ(file["device_assignments"], c.file_assignments);
        EXPECT_EQ(file["port_device_mapping"], c.file_mapping);
        EXPECT_EQ(file.size(), 15u);
    }
}

TEST(ConfigFile, AFailedSavePrintsItsLineAndKeepsTheMappingInMemory) {
    StorageFolder folder;
    AppState state;
    ConfigFile config(state, time, time, QStringLiteral("no_such_folder/config.json"));
    state.shared.write([&](SharedState& s) {
        s.config.replace(default_config());
        s.device_assignments.set(13, QStringLiteral("COM3"));
    });

    const std::string out = printed([&] {
        config.save_device_assignments();
        config.save_port_mapping();
    });
    const std::string line = "❌ Грешка при запазване на конфигурация: ";
    EXPECT_EQ(out.rfind(line, 0), 0u) << out;
    EXPECT_NE(out.find("\n" + line), std::string::npos) << out;  // once per save
    EXPECT_EQ(out.find("✅"), std::string::npos) << out;
    EXPECT_EQ(shared_snapshot(state).config.json()["device_assignments"],
              (ordered_json{{"13", "COM3"}}));
    EXPECT_EQ(shared_snapshot(state).config.json()["port_device_mapping"],
              (ordered_json{{"COM3", 13}}));
    EXPECT_FALSE(config.save_config());
}

// A sleeper that lets go of a file at its n-th wait, as a virus scanner lets go of the
// file it was reading.
class ReleasingSleeper final : public Sleeper {
  public:
    ReleasingSleeper(QFile& held, int release_at) : held_(held), release_at_(release_at) {}
    void sleep_for(std::chrono::milliseconds duration) override {
        waits.push_back(duration);
        if (static_cast<int>(waits.size()) == release_at_) held_.close();
    }
    std::vector<std::chrono::milliseconds> waits;

  private:
    QFile& held_;
    int release_at_;
};

// A reader holding the old file keeps seeing it whole: the new content goes to a new file
// that is renamed over the old one, never written into it. Linux renames over an open
// file at once; Windows refuses while the file is open, so the save waits for it a
// little, then either replaces it whole or fails with its line and leaves it as it was.
TEST(ConfigFile, ASaveWhileAnotherProgramReadsTheFileReplacesItWholeOrLeavesItIntact) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        int released_at_wait;  // 0: never
        bool saved;
        std::vector<milliseconds> waits;
    };
#ifdef Q_OS_WIN
    const std::vector<milliseconds> until_released(2, replace_pause);
    const std::vector<milliseconds> all(replace_attempts - 1, replace_pause);
    const Case cases[] = {{"let go during the waits", 2, true, until_released},
                          {"held throughout", 0, false, all}};
#else
    const Case cases[] = {{"let go during the waits", 2, true, {}},
                          {"held throughout", 0, true, {}}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder folder;
        AppState state;
        ConfigFile(state, time, time).load_config();
        const QByteArray before = StorageFolder::read(config_path);

        QFile held(config_path);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        ReleasingSleeper sleeper(held, c.released_at_wait);
        ConfigFile config(state, time, sleeper);
        state.shared.write(
            [&](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM3"), 13); });
        const std::string out = printed([&] { EXPECT_EQ(config.save_config(), c.saved); });

        EXPECT_EQ(sleeper.waits, c.waits);
        if (held.isOpen()) {
            EXPECT_EQ(held.readAll(), before);
        }
        held.close();
        if (c.saved) {
            EXPECT_EQ(out, "");
            EXPECT_NE(StorageFolder::read_text(config_path).indexOf("\"COM3\": 13"), -1);
        } else {
            EXPECT_EQ(out.rfind("❌ Грешка при запазване на конфигурация: ", 0), 0u) << out;
            EXPECT_EQ(StorageFolder::read(config_path), before);
        }
        EXPECT_EQ(StorageFolder::data_files(), QStringList{QStringLiteral("config.json")});
    }
}

TEST(ConfigFile, AWriteThatCannotBeRenamedInPlaceLeavesTheTargetAndNoTemporaryFile) {
    StorageFolder folder;
    QDir().mkpath(QStringLiteral("data/config.json/inside"));  // rename over it must fail
    AppState state;
    ConfigFile config(state, time, time);
    state.shared.write([&](SharedState& s) { s.config.replace(default_config()); });

    const std::string out = printed([&] { EXPECT_FALSE(config.save_config()); });
    EXPECT_EQ(out.rfind("❌ Грешка при запазване на конфигурация: ", 0), 0u) << out;
    EXPECT_TRUE(QFileInfo(QStringLiteral("data/config.json/inside")).isDir());
    EXPECT_EQ(StorageFolder::data_files(), QStringList{QStringLiteral("config.json")});
}

TEST(ConfigFile, ReadOnlyDataFolder) {
    const testing::Unprivileged unprivileged;
    if (!testing::Unprivileged::permissions_bind())
        GTEST_SKIP() << "this user writes into read-only folders";
    StorageFolder folder;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    const QByteArray before = StorageFolder::read(config_path);
    QFile::setPermissions(QStringLiteral("data"), QFile::ReadOwner | QFile::ExeOwner);
    state.shared.write(
        [&](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM3"), 13); });

    const std::string out = printed([&] { EXPECT_FALSE(config.save_config()); });
    QFile::setPermissions(QStringLiteral("data"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(out.rfind("❌ Грешка при запазване на конфигурация: ", 0), 0u) << out;
    EXPECT_EQ(StorageFolder::read(config_path), before);
    EXPECT_TRUE(shared_snapshot(state).config.json()["actual_device_ids"].contains("COM3"));
}

TEST(ConfigFile, AnUnusableFileIsKeptBesideBeforeTheFirstSaveReplacesIt) {
    struct Case {
        const char* name;
        QByteArray file;
        const char* kept_prefix;
        const char* console_line;
        ordered_json saved_ids;
    };
    const std::vector<Case> cases = {
        {"not JSON", R"({"actual_device_ids": {"COM3": 13}, )", "config_unreadable_",
         "💾 Нечетимият конфигурационен файл е запазен като data/config_unreadable_",
         ordered_json::object()},
        {"IDs that were skipped",
         R"({"actual_device_ids": {"COM3": "13", "COM4": 4}})",
         "config_skipped_entries_",
         "💾 Конфигурационният файл с пропуснати записи е запазен като "
         "data/config_skipped_entries_",
         {{"COM4", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder folder;
        StorageFolder::write(config_path, c.file);
        AppState state;
        ConfigFile config(state, time, time);
        printed([&] { config.load_config(); });

        const std::string out = printed([&] {
            EXPECT_TRUE(config.save_config());
            EXPECT_TRUE(config.save_config());  // kept once, not at every save
        });
        EXPECT_EQ(out.rfind(c.console_line, 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

        const QStringList files = StorageFolder::data_files();
        ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
        EXPECT_EQ(files[0], QStringLiteral("config.json"));
        EXPECT_TRUE(files[1].startsWith(QString::fromUtf8(c.kept_prefix)));
        EXPECT_TRUE(files[1].endsWith(QStringLiteral(".json")));
        EXPECT_EQ(StorageFolder::read(QStringLiteral("data/") + files[1]), c.file);
        EXPECT_EQ(ordered_json::parse(StorageFolder::read(config_path).toStdString())
                      .at("actual_device_ids"),
                  c.saved_ids);
    }
}

TEST(ConfigFile, AnUnreadableFileThatCannotBeKeptIsNotOverwritten) {
    StorageFolder folder;
    QDir().mkpath(QStringLiteral("data/config.json"));  // exists, cannot be read or copied
    AppState state;
    ConfigFile config(state, time, time);
    const std::string loaded = printed([&] { config.load_config(); });
    EXPECT_EQ(loaded.rfind("❌ Грешка при зареждане на конфигурация: ", 0), 0u) << loaded;

    const std::string saved = printed([&] { EXPECT_FALSE(config.save_config()); });
    EXPECT_EQ(saved.rfind("❌ Грешка при запазване на конфигурация: ", 0), 0u) << saved;
    EXPECT_NE(saved.find("не е презаписан"), std::string::npos) << saved;
    EXPECT_TRUE(QFileInfo(config_path).isDir());
}

}  // namespace
}  // namespace vedrikon
