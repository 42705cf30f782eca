// One export written whole or not at all, whatever stops it half-way.
#include "reports/export_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "support/dated_file.h"
#include "support/qstring_printer.h"
#include "support/working_folder.h"

// After a Qt header, which says which system this is.
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace vedrikon {
namespace {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList folder_files(const QString& path) {
    return QDir(path).entryList(
        QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QStringList folder_files(const QTemporaryDir& folder) {
    return folder_files(folder.path());
}

// The content is written in two halves; a failure between them (a generator that throws
// part-way) must leave no half of it under the name, nor anything beside it.
TEST(ExportFile, AWriteStoppedHalfWayLeavesTheNameAsItWas) {
    const QByteArray content(256 * 1024, 'x');  // the first half reaches the side file
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over an earlier export" : "a new name");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("rfid_sync_results.txt"));
        if (existed) {
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the earlier export\n");
        }
        const QStringList before = folder_files(folder);

        try {
            write_export_file(path, ExportFileKind::text, [&](QIODevice& file) {
                ASSERT_EQ(file.write(content.left(content.size() / 2)), content.size() / 2);
                throw std::runtime_error("генераторът спря");
            });
            ADD_FAILURE() << "the failure did not come out";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "генераторът спря");
        }

        EXPECT_EQ(folder_files(folder), before);
        EXPECT_EQ(read_bytes(path), existed ? QByteArray("the earlier export\n") : QByteArray());

        // The same export without the failure replaces the name whole, with nothing beside.
        write_export_file(path, ExportFileKind::binary,
                          [&](QIODevice& file) { file.write(content); });
        EXPECT_EQ(read_bytes(path), content);
        EXPECT_EQ(folder_files(folder), QStringList{QStringLiteral("rfid_sync_results.txt")});
    }
}

// The rename goes over whatever holds the name; run with the rights to (as root, as CI
// runs) it would turn a device such as /dev/null into a plain file. Anything that is
// neither a plain file nor free is refused instead; a named pipe in a scratch folder stands
// for it here, so that a regression replaces nothing that matters.
TEST(ExportFile, ANameThatIsNotAPlainFileIsNeverReplaced) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "named pipes are made on Linux only";
#else
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    bool filled = false;
    try {
        write_export_file(pipe, ExportFileKind::text, [&](QIODevice&) { filled = true; });
        ADD_FAILURE() << "a pipe was taken for a file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  pipe + QStringLiteral(": не е обикновен файл и не може да бъде заменен"));
    }
    EXPECT_FALSE(filled);
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_EQ(folder_files(folder), QStringList{QStringLiteral("pipe")});
#endif
}

// An export written over an earlier one keeps the earlier one's permissions (a file shared
// in a folder the operator shares stays readable by the others; a private one stays
// private); a new one gets the usual.
TEST(ExportFile, AnExportOverAnEarlierOneKeepsItsPermissions) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "Windows keeps only a read-only flag";
#else
    using P = QFileDevice::Permission;
    const QFileDevice::Permissions shared = P::ReadOwner | P::WriteOwner | P::ReadUser |
                                            P::WriteUser | P::ReadGroup | P::WriteGroup |
                                            P::ReadOther;
    const QFileDevice::Permissions private_ =
        P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser;
    for (const QFileDevice::Permissions earlier : {shared, private_}) {
        SCOPED_TRACE(static_cast<int>(earlier));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("results.txt"));
        write_export_file(path, ExportFileKind::text, [](QIODevice& file) { file.write("1\n"); });
        ASSERT_TRUE(QFile::setPermissions(path, earlier));
        write_export_file(path, ExportFileKind::text, [](QIODevice& file) { file.write("2\n"); });
        EXPECT_EQ(read_bytes(path), QByteArray("2\n"));
        EXPECT_EQ(QFileInfo(path).permissions(), earlier);
    }
#endif
}

// An export killed between writing its side file and the rename leaves the side file; the
// next export of that name removes it once it is a minute old (a younger one may be another
// copy's export still running), and the start removes those of every name in exports/.
// Other files are never touched.
TEST(ExportFile, WhatAnExportCutShortLeftIsRemovedLater) {
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TimePoint now{std::chrono::milliseconds{QDateTime::currentMSecsSinceEpoch()}};
    const auto at = [&](const char* name) { return folder.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(testing::write_dated_file(at("results.txt.0a1b2c3d.tmp"), now - 1h));
    ASSERT_TRUE(testing::write_dated_file(at("results.txt.12345678.tmp"), now - 1s));
    ASSERT_TRUE(testing::write_dated_file(at("other.pdf.0a1b2c3d.tmp"), now - 1h));
    ASSERT_TRUE(testing::write_dated_file(at("notes.tmp"), now - 1h));
    ASSERT_TRUE(testing::write_dated_file(at("results.txt.ABCDEF12.tmp"), now - 1h));

    write_export_file(at("results.txt"), ExportFileKind::text,
                      [](QIODevice& file) { file.write("export\n"); });
    EXPECT_EQ(folder_files(folder),
              (QStringList{"notes.tmp", "other.pdf.0a1b2c3d.tmp", "results.txt",
                           "results.txt.12345678.tmp", "results.txt.ABCDEF12.tmp"}));

    EXPECT_TRUE(remove_interrupted_exports(folder.path(), now).isEmpty());
    EXPECT_EQ(folder_files(folder),
              (QStringList{"notes.tmp", "results.txt", "results.txt.12345678.tmp",
                           "results.txt.ABCDEF12.tmp"}));
}

// The names of the program's exports carry the moment, so the next export seldom has the
// name of one cut short: in the program's own export folders (where nothing else writes
// such names) the next export of any name removes every side file a minute old.
TEST(ExportFile, TheNextExportIntoTheProgramsOwnFolderRemovesEveryOldSideFile) {
    using namespace std::chrono_literals;
    testing::WorkingFolder folder;
    ASSERT_TRUE(folder.is_valid());
    const TimePoint now{std::chrono::milliseconds{QDateTime::currentMSecsSinceEpoch()}};
    for (const QString& own : program_export_folders()) {
        SCOPED_TRACE(own.toStdString());
        ASSERT_TRUE(QDir().mkpath(own));
        const QDir dir(own);
        ASSERT_TRUE(testing::write_dated_file(
            dir.filePath("rfid_export_20250301_090000.pdf.0a1b2c3d.tmp"), now - 1h));
        ASSERT_TRUE(testing::write_dated_file(
            dir.filePath("rfid_export_20250301_095959.txt.12345678.tmp"), now - 1s));
        write_export_file(dir.filePath("rfid_export_20250301_100000.txt"), ExportFileKind::text,
                          [](QIODevice& file) { file.write("export\n"); });
        EXPECT_EQ(folder_files(dir.absolutePath()),
                  (QStringList{"rfid_export_20250301_095959.txt.12345678.tmp",
                               "rfid_export_20250301_100000.txt"}));
    }
}

}  // namespace
}  // namespace vedrikon
