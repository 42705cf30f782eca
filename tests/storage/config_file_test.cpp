#include "storage/config_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "storage/atomic_file.h"
#include "storage/config_defaults.h"
#include "storage/storage_folder.h"
#include "support/file_size_limit.h"
#include "support/shared_snapshot.h"
#include "support/unprivileged.h"
#include "support/virtual_time.h"

// After a Qt header, which says which system this is.
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The disk fills up half-way through a save (no file of this process may grow past 2 KB,
// and the file with its learned IDs is larger; a small file reaches the disk when flushed,
// a large one at once): the save fails and says why, the file keeps what it held, and
// nothing is left beside it. Once there is room the save goes through.
TEST(ConfigFile, ASaveCutShortByAFullDiskKeepsTheFileAsItWas) {
    for (const int ports : {200, 5000}) {
        SCOPED_TRACE(ports);
        StorageFolder folder;
        AppState state;
        ConfigFile config(state, time, time);
        printed([&] { config.load_config(); });
        const QByteArray before = StorageFolder::read(config_path);
        ASSERT_LT(before.size(), 2048);
        state.shared.write([&](SharedState& s) {
            for (int port = 1; port <= ports; ++port)
                s.actual_device_ids.set(QStringLiteral("COM%1").arg(port), port % 15 + 1);
        });

        std::string out;
        {
            const testing::FileSizeLimit full_disk(2048);
            if (!full_disk.applies()) GTEST_SKIP() << "no file size limit on this system";
            out = printed([&] { EXPECT_FALSE(config.save_config()); });
        }
        EXPECT_EQ(out,
                  "❌ Грешка при запазване на конфигурация: записът спря по средата (дискът е "
                  "пълен?)\n");
        EXPECT_TRUE(config.save_failure_line().contains(QStringLiteral("(дискът е пълен?)")));
        EXPECT_EQ(StorageFolder::read(config_path), before);
        EXPECT_EQ(StorageFolder::data_files(), QStringList{QStringLiteral("config.json")});

        EXPECT_TRUE(config.save_config());
        EXPECT_NE(StorageFolder::read_text(config_path).indexOf("\"COM200\": 6"), -1);
    }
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

// Every name in the data folder, links to nothing too.
QStringList data_entries() {
    return QDir(QStringLiteral("data"))
        .entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden,
                   QDir::Name);
}

// What was found at data/config.json, made by the test in its own folder.
enum class Found { plain, pipe, link_out_of_data, link_inside_data, link_to_nothing };

void make_found(Found kind, const QByteArray& bytes) {
    switch (kind) {
        case Found::plain:
            StorageFolder::write(config_path, bytes);
            return;
#ifdef Q_OS_LINUX  // Windows makes links for administrators only, and has no named pipes
        case Found::pipe:
            ASSERT_EQ(::mkfifo("data/config.json", 0666), 0);
            return;
        case Found::link_out_of_data:
            StorageFolder::write(QStringLiteral("elsewhere.json"), bytes);
            ASSERT_EQ(::symlink("../elsewhere.json", "data/config.json"), 0);
            return;
        case Found::link_inside_data:
            StorageFolder::write(QStringLiteral("data/race.json"), bytes);
            ASSERT_EQ(::symlink("race.json", "data/config.json"), 0);
            return;
        case Found::link_to_nothing:
            ASSERT_EQ(::symlink("missing.json", "data/config.json"), 0);
            return;
#else
        default:
            FAIL() << "made on Linux only";
#endif
    }
}

// A file the program cannot use is said on the console and in the window's lines (with
// where it is kept), kept beside itself at once (a copy of a plain file; what is no plain
// file, or too large to copy, moved aside: never opened, never read to its end), and the
// program runs on the defaults; the next save writes a plain file with them. Nothing
// hangs, nothing crashes, nothing ends up writable by all.
TEST(ConfigFile, AFileThatCannotBeUsedIsKeptBesideAndSaidWithWhereItIsKept) {
    // An object, as a good file is, with one value nested beyond any the file holds.
    const QByteArray deep = "{\"zeta\": " + QByteArray(60'000, '[') + QByteArray(60'000, ']') + "}";
    const QByteArray large =
        "{\"zeta\": \"" + QByteArray(static_cast<qsizetype>(ConfigFile::max_bytes), 'x') + "\"}";
    struct Case {
        const char* name;
        Found found;
        QByteArray file;
        const char* reason;       // in the console's and the window's line
        const char* kept_prefix;  // in data/
        bool moved;               // rather than copied
        const char* notice;
    };
    const std::vector<Case> cases = {
        {"not JSON", Found::plain, R"({"actual_device_ids": {"COM3": 13}, )", "parse error",
         "config_unreadable_", false, "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"base_year as text", Found::plain, R"({"base_year": "2024"})", "base_year",
         "config_unreadable_", false, "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"nested 60,000 deep", Found::plain, deep, "вложеност над 64 нива", "config_unreadable_",
         false, "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"larger than the reader takes", Found::plain, large, "е по-голям от 8 MB",
         "config_unreadable_", true, "⚠️ Конфигурацията не можа да бъде прочетена: "},
#ifdef Q_OS_LINUX
        {"a link out of the data folder", Found::link_out_of_data, R"({"base_year": 2020})",
         "е връзка към файл извън папката си", "config_unreadable_", true,
         "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"a link to nothing", Found::link_to_nothing, "", "data/config.json: ",
         "config_unreadable_", true, "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"a named pipe", Found::pipe, "", "не е обикновен файл (именуван канал)",
         "config_unreadable_", true, "⚠️ Конфигурацията не можа да бъде прочетена: "},
#endif
        {"IDs that were skipped", Found::plain,
         R"({"actual_device_ids": {"COM3": "13", "COM4": 4}})", "\"COM3\": \"13\"",
         "config_skipped_entries_", false,
         "⚠️ Пропуснати записи в конфигурацията (не са цели числа): \"COM3\": \"13\". "},
        // The file's own text in the lines is made visible: a key cannot start a line.
        {"a skipped key holding a line break", Found::plain,
         R"({"actual_device_ids": {"COM3\n[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ": "x"}})",
         R"("COM3\n[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ": "x")",
         "config_skipped_entries_", false,
         "⚠️ Пропуснати записи в конфигурацията (не са цели числа): \"COM3\\n[09:00:00] "},
        {"a line separator in what the reader read last", Found::plain,
         "{\"last\": \"ab\xe2\x80\xa8[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ",
         "last read: '\"ab\\u2028[09:00:00] ✅", "config_unreadable_", false,
         "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"a raw line break in a text", Found::plain,
         "{\"last\": \"ab\n[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ\"}",
         "last read: '\"ab<U+000A>'", "config_unreadable_", false,
         "⚠️ Конфигурацията не можа да бъде прочетена: "},
        {"a key written twice", Found::plain,
         R"({"actual_device_ids": {"COM3": 13}, "base_year": 2025, "actual_device_ids": {}})",
         "actual_device_ids", "config_duplicate_keys_", false,
         "⚠️ Ключ, записан повече от веднъж в конфигурацията: actual_device_ids; използва се "
         "последното срещане"},
        {"a port written twice", Found::plain,
         R"({"actual_device_ids": {"COM3": 13, "COM4": 1, "COM3": 5}})", "actual_device_ids/COM3",
         "config_duplicate_keys_", false,
         "⚠️ Ключ, записан повече от веднъж в конфигурацията: actual_device_ids/COM3; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageFolder folder;
        make_found(c.found, c.file);
        AppState state;
        ConfigFile config(state, time, time);
        const std::string out = printed([&] { config.load_config(); });
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;

        const QStringList files = data_entries();
        const QStringList kept = files.filter(QString::fromUtf8(c.kept_prefix));
        ASSERT_EQ(kept.size(), 1) << files.join(' ').toStdString();
        const QString kept_path = QStringLiteral("data/") + kept[0];
        EXPECT_TRUE(kept[0].endsWith(QStringLiteral(".json")));
        EXPECT_NE(out.find("е запазен като " + kept_path.toStdString() + "\n"), std::string::npos)
            << out;
        if (c.moved) {
            EXPECT_FALSE(QFileInfo(config_path).exists() || QFileInfo(config_path).isSymLink());
        } else {
            EXPECT_EQ(StorageFolder::read(config_path), c.file);
            EXPECT_EQ(StorageFolder::read(kept_path), c.file);
        }
        if (c.found == Found::link_out_of_data) {
            EXPECT_TRUE(QFileInfo(kept_path).isSymLink());  // the link itself, moved
            EXPECT_EQ(StorageFolder::read(QStringLiteral("elsewhere.json")), c.file);
        }

        const QStringList notices = config.take_notices();
        ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
        for (const char16_t separator : {u'\n', u'\r', u'\u2028', u'\u2029'})
            EXPECT_FALSE(notices[0].contains(QChar(separator))) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8(c.notice))) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(c.reason))) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].endsWith(QStringLiteral(" Копие: ") + kept_path))
            << notices[0].toStdString();
        EXPECT_TRUE(config.take_notices().isEmpty());  // given once

        // The save replaces what was found by a plain file, without keeping it again.
        const std::string saved = printed([&] { EXPECT_TRUE(config.save_config()); });
        EXPECT_EQ(saved, "");
        const QFileInfo written(config_path);
        EXPECT_TRUE(written.isFile() && !written.isSymLink());
#ifndef Q_OS_WIN
        EXPECT_FALSE(written.permissions() & QFile::WriteOther);
#endif
        EXPECT_EQ(data_entries().filter(QString::fromUtf8(c.kept_prefix)), kept);
    }
}

// A key written twice: the last occurrence is used, as other JSON readers do, and the next
// save writes only that one; the copy kept at start holds the file as it was, both
// occurrences with it, so the learned IDs of the first are not lost.
TEST(ConfigFile, AKeyWrittenTwiceUsesTheLastAndKeepsTheFileAsFound) {
    StorageFolder folder;
    const QByteArray file =
        R"({"actual_device_ids": {"COM3": 13, "COM4": 1}, "actual_device_ids": {"COM5": 2}})";
    StorageFolder::write(config_path, file);
    AppState state;
    ConfigFile config(state, time, time);
    printed([&] { config.load_config(); });
    const SharedState shared = shared_snapshot(state);
    EXPECT_EQ(shared.actual_device_ids.size(), 1u);
    EXPECT_EQ(state.learned_id(QStringLiteral("COM5")), 2);
    printed([&] { EXPECT_TRUE(config.save_config()); });
    const QStringList kept = data_entries().filter(QStringLiteral("config_duplicate_keys_"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(StorageFolder::read(QStringLiteral("data/") + kept[0]), file);
    const QByteArray saved = StorageFolder::read(config_path);
    EXPECT_EQ(saved.count("\"actual_device_ids\""), 1);
    EXPECT_TRUE(saved.contains("\"COM5\": 2"));
}

// A link inside the data folder is the operator's own arrangement: followed and read.
TEST(ConfigFile, ALinkInsideTheDataFolderIsRead) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "Windows makes links for administrators only";
#endif
    StorageFolder folder;
    make_found(Found::link_inside_data,
               R"({"base_year": 2020, "actual_device_ids": {"COM3": 13}})");
    AppState state;
    ConfigFile config(state, time, time);
    EXPECT_EQ(printed([&] { config.load_config(); }), "");
    EXPECT_EQ(state.current_time_base().base_year, 2020);
    EXPECT_EQ(state.learned_id(QStringLiteral("COM3")), 13);
    EXPECT_TRUE(config.take_notices().isEmpty());
}

// Started again and again on the same damaged file, the program keeps one copy of it.
TEST(ConfigFile, TheSameDamagedFileIsKeptOnceOverRepeatedStarts) {
    StorageFolder folder;
    StorageFolder::write(config_path, "{ damaged");
    QStringList notices;
    for (int start = 0; start < 3; ++start) {
        AppState state;
        ConfigFile config(state, time, time);
        printed([&] { config.load_config(); });
        notices << config.take_notices();
    }
    ASSERT_EQ(StorageFolder::data_files().size(), 2)
        << StorageFolder::data_files().join(' ').toStdString();
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices[1], notices[0]);
    EXPECT_EQ(notices[2], notices[0]);
}

// A configuration of 100,000 learned ports loads whole (the time it takes is measured in
// bench/); each entry keeps its place and a port named twice keeps its first place with the
// later value.
TEST(ConfigFile, ManyLearnedPortsLoadInTheirOrder) {
    StorageFolder folder;
    QByteArray text = R"({"actual_device_ids": {)";
    constexpr int ports = 100'000;
    for (int i = 0; i < ports; ++i)
        text += "\"P" + QByteArray::number(i) + "\": " + QByteArray::number(i % 15 + 1) + ", ";
    text += R"("P0": 7}, "base_year": 2026})";
    StorageFolder::write(config_path, text);
    AppState state;
    ConfigFile config(state, time, time);
    const std::string console = printed([&] { config.load_config(); });
    // The port named twice is said, and the file kept as found.
    EXPECT_TRUE(console.ends_with(
        "⚠️ Ключове, записани повече от веднъж в конфигурацията: actual_device_ids/P0\n"))
        << console;
    const SharedState shared = shared_snapshot(state);
    ASSERT_EQ(shared.actual_device_ids.size(), static_cast<std::size_t>(ports));
    EXPECT_EQ(shared.actual_device_ids.begin()->first, QStringLiteral("P0"));
    EXPECT_EQ(shared.actual_device_ids.begin()->second, 7);
    EXPECT_EQ((shared.actual_device_ids.end() - 1)->first, QStringLiteral("P99999"));
    EXPECT_EQ(state.learned_id(QStringLiteral("P54321")), 54321 % 15 + 1);
    EXPECT_EQ(shared.config.json().at("actual_device_ids").size(), static_cast<std::size_t>(ports));
    EXPECT_EQ(shared.config.json().begin().key(), "actual_device_ids");
}

// A file lacking both keys the program always writes gets them back at its end, the
// learned IDs before the base year, as a new file has them.
TEST(ConfigFile, AFileLackingBothKeysGetsThemBackInTheirOrder) {
    StorageFolder folder;
    StorageFolder::write(config_path, R"({"baud_rate": 19200})");
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();
    EXPECT_TRUE(config.save_config());
    EXPECT_EQ(StorageFolder::read_text(config_path),
              "{\n    \"baud_rate\": 19200,\n    \"actual_device_ids\": {},\n"
              "    \"base_year\": 2025\n}");
}

#ifndef Q_OS_WIN
// The owner's, group's and others' permissions (Qt also reports this user's).
int owner_group_other(QFile::Permissions permissions) {
    return permissions.toInt() & 0x7077;
}
#endif

// A save keeps the permissions the operator gave the file; what replaces something that
// is no plain file (a pipe made writable by all) is an ordinary rw-r--r-- file.
TEST(ConfigFile, ASaveKeepsTheFilesPermissions) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows files have no such permissions";
#else
    using P = QFile::Permission;
    const QFile::Permissions private_file = P::ReadOwner | P::WriteOwner;
    const QFile::Permissions group_read = P::ReadOwner | P::WriteOwner | P::ReadGroup;
    const QFile::Permissions usual = group_read | P::ReadOther;
    for (const QFile::Permissions before : {private_file, group_read}) {
        StorageFolder folder;
        AppState state;
        ConfigFile config(state, time, time);
        config.load_config();
        ASSERT_TRUE(QFile::setPermissions(config_path, before));
        state.shared.write(
            [&](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM3"), 13); });
        EXPECT_TRUE(config.save_config());
        EXPECT_EQ(owner_group_other(QFileInfo(config_path).permissions()),
                  owner_group_other(before));
        EXPECT_NE(StorageFolder::read_text(config_path).indexOf("\"COM3\": 13"), -1);
    }
#ifdef Q_OS_LINUX
    StorageFolder folder;
    ASSERT_EQ(::mkfifo("data/config.json", 0666), 0);
    ASSERT_EQ(::chmod("data/config.json", 0666), 0);  // past the umask
    testing::VirtualTime sleeper;
    EXPECT_EQ(write_file_atomically(config_path, "{}", sleeper), std::nullopt);
    EXPECT_TRUE(QFileInfo(config_path).isFile());
    EXPECT_EQ(owner_group_other(QFileInfo(config_path).permissions()), owner_group_other(usual));
#endif
#endif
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
