// The configuration reader's guards on Linux where only timing would show them: a file that
// grows while it is read, and a name that leads elsewhere between the look and the open.
#include "seams/file_system_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "support/qstring_printer.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

using Status = PlainFileRead::Status;

// A file of the system's own (a process's status) says it is empty and gives its lines
// when read, as a file written to while it is read does: the limit holds on what is read,
// not on the size the look gave.
TEST(PlainFileReader, AFileThatGrowsWhileReadIsHeldToTheLimit) {
    const QString status = QStringLiteral("/proc/self/status");
    struct stat seen{};
    ASSERT_EQ(::stat("/proc/self/status", &seen), 0);
    ASSERT_EQ(seen.st_size, 0);  // what the look sees

    const PlainFileRead whole = read_plain_file(status, QStringLiteral("/proc/self"), 1 << 20);
    ASSERT_EQ(whole.status, Status::read) << whole.what.toStdString();
    ASSERT_GT(whole.bytes.size(), 100);
    EXPECT_TRUE(whole.bytes.startsWith("Name:"));

    for (const qint64 limit : {qint64{0}, qint64{100}, whole.bytes.size() / 2}) {
        SCOPED_TRACE(limit);
        const PlainFileRead held = read_plain_file(status, QStringLiteral("/proc/self"), limit);
        EXPECT_EQ(held.status, Status::too_large);
        EXPECT_TRUE(held.bytes.isEmpty());
    }
}

// The name is a plain file when looked at and something else when opened: what is opened is
// what is judged.
TEST(PlainFileReader, ANameSwappedBetweenTheLookAndTheOpenIsJudgedAsOpened) {
    const testing::WorkingFolder folder{testing::WorkingFolder::with_data_folder};
    const struct {
        const char* name;
        std::function<void()> swap;
        Status status;
        const char* what;
    } cases[] = {
        {"a named pipe", [] { ASSERT_EQ(::mkfifo("data/config.json", 0600), 0); },
         Status::not_plain, "именуван канал"},
        {"a link out of the folder",
         [] { ASSERT_EQ(::symlink("../outside.json", "data/config.json"), 0); },
         Status::outside_folder, ""},
    };
    QFile outside(QStringLiteral("outside.json"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(R"({"base_year": 2020})");
    outside.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile plain(QStringLiteral("data/config.json"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write(R"({"base_year": 2021})");
        plain.close();
        const PlainFileRead found = read_plain_file_with_pause(
            QStringLiteral("data/config.json"), QStringLiteral("data"), 1 << 20, [&] {
                ASSERT_TRUE(QFile::remove(QStringLiteral("data/config.json")));
                c.swap();
            });
        EXPECT_EQ(found.status, c.status) << found.what.toStdString();
        EXPECT_TRUE(found.bytes.isEmpty());
        if (*c.what) {
            EXPECT_EQ(found.what, QString::fromUtf8(c.what));
        }
        ASSERT_TRUE(QFile::remove(QStringLiteral("data/config.json")));
    }
}

}  // namespace
}  // namespace vedrikon
