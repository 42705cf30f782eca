// What a save of the configuration cut short (the program killed between writing its side
// file and the rename) leaves beside the file, and its removal at the next start.
#include "seams/side_files.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>

#include "storage/atomic_file.h"
#include "storage/config_file.h"
#include "storage/storage_folder.h"
#include "support/dated_file.h"
#include "support/unprivileged.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using testing::StorageFolder;
using testing::VirtualTime;
using testing::write_dated_file;

// A fixed present makes the ages in these tests exact, whatever the machine's clock says.
const TimePoint now{std::chrono::seconds{1'750'000'000}};

// Runs the action with standard output captured; returns what was printed.
template <typename Action>
std::string printed(Action&& action) {
    ::testing::internal::CaptureStdout();
    // Whatever the action prints must come between the start and the end of the capture; the
    // framework allows one capture of standard output at a time, so calls can't be nested.
    action();
    return ::testing::internal::GetCapturedStdout();
}

TEST(SideFileCleanup, OnlyTheSavesOwnNamesOldEnoughForNoSaveToStillRunAreLeftBehind) {
    const QString side = QStringLiteral("config.json.0a1b2c3d.tmp");
    // The first rows vary the age under a good name: exactly the limit counts as abandoned, one
    // second less does not, and a date in the future never does. The others vary the name, which
    // must be the configuration's own followed by exactly eight lower-case hexadecimal digits and
    // .tmp. Seven digits, nine digits or a g are refused.
    const struct {
        QString name;
        TimePoint modified;
        bool abandoned;
    } cases[] = {
        {side, now - 10min, true},
        {side, now - abandoned_side_file_age, true},
        {side, now - abandoned_side_file_age + 1s, false},  // a save may still be running
        {side, now, false},
        {side, now + 1h, false},  // written "later": the clock was set back since
        {QStringLiteral("config.json.ffffffff.tmp"), now - 1h, true},
        {QStringLiteral("config.json.0A1B2C3D.tmp"), now - 1h, false},  // saves write lower case
        {QStringLiteral("config.json.0a1b2c3.tmp"), now - 1h, false},
        {QStringLiteral("config.json.0a1b2c3d0.tmp"), now - 1h, false},
        {QStringLiteral("config.json.0a1b2c3g.tmp"), now - 1h, false},
        {QStringLiteral("config.json.tmp"), now - 1h, false},
        {QStringLiteral("config.json.0a1b2c3d.tmp.bak"), now - 1h, false},
        {QStringLiteral("config.json"), now - 1h, false},
        {QStringLiteral("old_config.json.0a1b2c3d.tmp"), now - 1h, false},
        {QStringLiteral("rfid_database.db.0a1b2c3d.tmp"), now - 1h, false},
    };
    for (const auto& c : cases) {
        // The trace gives the age in seconds, which is negative for a future date: one hour ahead
        // shows as -3600.
        SCOPED_TRACE(
            c.name.toStdString() + " " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(now - c.modified).count()) +
            " s old");
        EXPECT_EQ(is_abandoned_side_file(QStringLiteral("config.json"), c.name, c.modified, now),
                  c.abandoned);
    }
    // The names a save gives its side files are the names looked for.
    for (const quint32 tag : {0u, 0xa1u, 0xdeadbeefu, 0xffffffffu}) {
        // The folder is stripped because the check works on bare file names.
        const QString name =
            QFileInfo(side_file_path(QStringLiteral("data/config.json"), tag)).fileName();
        EXPECT_TRUE(is_abandoned_side_file(QStringLiteral("config.json"), name, now - 1h, now))
            << name.toStdString();
    }
}

TEST(SideFileCleanup, AtStartTheOldSideFilesOfTheConfigurationGoAndNothingElseIsTouched) {
    StorageFolder folder;
    QDir().mkpath(QStringLiteral("data/older"));
    const TimePoint old = now - 1h;
    // The configuration's side files directly in data/ are removed once old enough: two minutes is
    // enough, two seconds is not. The same name beside or below that folder stays, and so does the
    // database's side file.
    const struct {
        QString path;
        TimePoint modified;
        bool stays;
    } files[] = {
        {QStringLiteral("data/config.json"), old, true},
        {QStringLiteral("data/config.json.0a1b2c3d.tmp"), old, false},
        {QStringLiteral("data/config.json.ffff0000.tmp"), now - 2min, false},
        {QStringLiteral("data/config.json.12345678.tmp"), now - 2s, true},  // a save running
        {QStringLiteral("data/config.json.bak"), old, true},
        {QStringLiteral("data/rfid_database.db.0a1b2c3d.tmp"), old, true},
        {QStringLiteral("config.json.0a1b2c3d.tmp"), old, true},             // beside data/
        {QStringLiteral("data/older/config.json.0a1b2c3d.tmp"), old, true},  // below it
    };
    for (const auto& file : files) ASSERT_TRUE(write_dated_file(file.path, file.modified));
    // The name fits the pattern, so only its being a folder distinguishes it from a side file.
    QDir().mkpath(QStringLiteral("data/config.json.00000000.tmp"));  // a folder: not a file

    // The configuration's clock starts at the same moment the file dates are counted from, which
    // gives the files the ages listed above.
    VirtualTime time(now);
    AppState state;
    ConfigFile config(state, time, time);
    // A clean-up without failures must print nothing.
    EXPECT_EQ(printed([&] { config.remove_interrupted_saves(); }), "");

    for (const auto& file : files)
        EXPECT_EQ(QFileInfo::exists(file.path), file.stays) << file.path.toStdString();
    EXPECT_TRUE(QFileInfo(QStringLiteral("data/config.json.00000000.tmp")).isDir());
}

TEST(SideFileCleanup, AFileThatCannotBeRemovedIsNamedInOneLine) {
    const testing::Unprivileged unprivileged;
    // The test needs a user whom folder permissions really stop; otherwise the removals would
    // succeed and there would be no message to check.
    if (!testing::Unprivileged::permissions_bind())
        GTEST_SKIP() << "this user removes files from read-only folders";
    StorageFolder folder;
    const QString side = QStringLiteral("data/config.json.0a1b2c3d.tmp");
    ASSERT_TRUE(write_dated_file(side, now - 1h));
    ASSERT_TRUE(write_dated_file(QStringLiteral("data/config.json.ffff0000.tmp"), now - 1h));
    // Deleting a file needs write permission on its folder. With read and execute left, the side
    // files can still be listed and examined but not removed.
    QFile::setPermissions(QStringLiteral("data"), QFile::ReadOwner | QFile::ExeOwner);

    VirtualTime time(now);
    AppState state;
    ConfigFile config(state, time, time);
    const std::string out = printed([&] { config.remove_interrupted_saves(); });
    // Write permission comes back before any check, so the temporary folder can be cleared even
    // when one of them fails.
    QFile::setPermissions(QStringLiteral("data"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const std::string line =
        "⚠️ Остатък от прекъснат запис на конфигурацията не може да бъде изтрит: ";
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the message.
    EXPECT_EQ(out.rfind(line, 0), 0u) << out;
    // Each path must be followed by a space and an opening bracket, so the name alone is not
    // enough.
    EXPECT_NE(out.find(side.toStdString() + " ("), std::string::npos) << out;
    EXPECT_NE(out.find("data/config.json.ffff0000.tmp ("), std::string::npos) << out;
    // Two files failed, but a single newline shows that they share one message.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(QFileInfo::exists(side));
}

}  // namespace
}  // namespace vedrikon
