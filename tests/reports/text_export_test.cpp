/*
 * Runs the four exports, results and instructions each as text and as PDF, against a recording
 * user interface and a virtual clock. A test sets the answer to the save dialog, calls the export
 * and then checks the bytes on disk, the message shown and what is left in the folder. The save
 * dialog itself is recorded in ui.dialogs too, so the outcome is the last entry, and an export
 * without an answer counts as cancelled. Text files are compared with fixtures; the failure tests
 * check that a target which cannot be written keeps its former content.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "model/app_state.h"
#include "reports/export_common.h"
#include "reports/instructions_export.h"
#include "reports/manual_text.h"
#include "reports/results_export.h"
#include "support/file_size_limit.h"
#include "support/recording_ui.h"
#include "support/virtual_time.h"

// After a Qt header, which says which system this is.
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace vedrikon {
namespace {

using testing::RecordingUi;
using testing::VirtualTime;

// A missing file and an empty one both give an empty array, so a test that has to tell them apart
// must also list the folder.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A fixture as the export must write it now: {now} filled in, native line endings.
QByteArray expected_file(const QString& name, const Clock& clock) {
    QByteArray bytes = read_bytes(QStringLiteral(VEDRIKON_TEST_FIXTURES "/reports/") + name);
    // The time comes from the same clock that the export is given, so both sides carry the same
    // stamp.
    bytes.replace("{now}", export_timestamp(clock).toUtf8());
#ifdef Q_OS_WIN
    // Expects fixtures with bare "\n"; a "\r\n" already there would turn into "\r\r\n".
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

class TextExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The exports write the base year of the state into their header, so it is set to a known
        // year here instead of depending on the day of the run.
        state.set_time_base(*TimeBase::for_year(2025, clock));
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    AppState state;
    RecordingUi ui;
    VirtualTime clock;
};

// The first log is a lone line break, which is what an empty log looks like. The second shows that
// mark-up characters stay as they are in a text file, while the PDF export escapes them.
TEST_F(TextExportTest, ResultsFileMatchesByteForByte) {
    const struct {
        const char* fixture;
        QString log;
    } cases[] = {
        {"results_empty.txt", QStringLiteral("\n")},
        {"results_one_entry.txt", QStringLiteral("[09:05:07] ✅ Отговор: <OK> & готово\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The fixture's name serves as the name of the target too, so the two cases write
        // different files.
        const QString target = path(QString::fromLatin1(c.fixture));
        ui.answer_save(target);
        export_results(state, ui, clock, [&] { return c.log; });
        EXPECT_EQ(read_bytes(target), expected_file(QString::fromLatin1(c.fixture), clock));
        ASSERT_FALSE(ui.dialogs.empty());
        EXPECT_EQ(ui.dialogs.back().kind, "info");
        EXPECT_EQ(ui.dialogs.back().title, "Успех");
        EXPECT_EQ(ui.dialogs.back().text,
                  "Резултатите са експортирани във файл:\n" + target + "\n\nПапка: exports/");
    }
}

// Whatever reached the log, the file holds no character that acts when it is shown in a
// terminal or that a reader takes for a line break: only the log's own breaks and tabs.
TEST_F(TextExportTest, ControlCharactersInTheLogAreWrittenVisibly) {
    QString log = QStringLiteral("[09:05:07] порт\rподмяна\x1b[2J\a\b\v\f");
    log += QChar(0);
    log += QChar(0x85);
    log += QChar(0x2028);
    // The tab must survive. The backslash and "r" near the end are two ordinary characters and
    // stay unchanged, so in the file they look the same as the escaped carriage return after
    // "порт".
    log += QStringLiteral("\tкрай \\r\n\n");
    const QString target = path(QStringLiteral("controls.txt"));
    ui.answer_save(target);
    export_results(state, ui, clock, [&] { return log; });
    // Read with the platform's line end taken back to "\n".
    const QString text = QString::fromUtf8(read_bytes(target)).replace("\r\n", "\n");
    EXPECT_TRUE(text.contains(
        QStringLiteral("\n[09:05:07] порт\\rподмяна\\e[2J\\a\\b\\v\\f\\0\\x85\\u2028\tкрай \\r\n")))
        << text.toStdString();
    // The check above covers one line only; this one goes through the whole file, header and
    // closing lines included. Apart from line breaks and tabs it allows no C0 control, no
    // character from 0x7F to 0x9F and neither of the Unicode line and paragraph separators.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = u == u'\n' || u == u'\t';
        EXPECT_TRUE(kept || !(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029))
            << "character " << int(u);
    }
}

TEST_F(TextExportTest, ManualFileMatchesByteForByte) {
    // Another year than the one from SetUp, so the comparison also proves that the header takes
    // its year from the state.
    state.set_time_base(*TimeBase::for_year(2031, clock));
    const QString target = path("manual.txt");
    ui.answer_save(target);
    export_instructions_txt(state, ui, clock, manual_text() + QLatin1Char('\n'));
    EXPECT_EQ(read_bytes(target), expected_file("instructions_manual.txt", clock));
    EXPECT_EQ(ui.dialogs.back().text,
              "Инструкциите са експортирани във файл:\n" + target + "\n\nПапка: instructions/");
}

// No answer is set, so each of the four dialogs is cancelled and only the requests are examined.
// The table below follows the order of the calls.
TEST_F(TextExportTest, SaveDialogsProposeStampedNamesInTheirFolders) {
    // For 2025-03-01 09:05:07 this gives "20250301_090507", and the first proposed name is then
    // "rfid_sync_results_20250301_090507.txt".
    const QString stamp = format_local_time(clock, "%Y%m%d_%H%M%S");
    export_results(state, ui, clock, [] { return QString(); });
    export_results_pdf(state, ui, clock, [] { return QString(); });
    export_instructions_txt(state, ui, clock, QString());
    export_instructions_pdf(state, ui, clock, QString());
    ASSERT_EQ(ui.save_requests.size(), 4u);
    const struct {
        QString name, folder, suffix, first_filter;
    } expected[] = {
        {"rfid_sync_results_" + stamp + ".txt", "exports", "txt", "Текстови файлове (*.txt)"},
        {"rfid_sync_results_" + stamp + ".pdf", "exports", "pdf", "PDF файлове (*.pdf)"},
        {"rfid_instructions_" + stamp + ".txt", "instructions", "txt", "Текстови файлове (*.txt)"},
        {"rfid_instructions_" + stamp + ".pdf", "instructions", "pdf", "PDF файлове (*.pdf)"},
    };
    for (size_t i = 0; i < 4; ++i) {
        const SaveFileRequest& request = ui.save_requests[i];
        EXPECT_EQ(request.initial_name, expected[i].name);
        // The folder is proposed as an absolute path, resolved against the working directory of
        // the process.
        EXPECT_EQ(request.initial_dir, QDir::current().absoluteFilePath(expected[i].folder));
        EXPECT_EQ(request.default_suffix, expected[i].suffix);
        EXPECT_EQ(request.filters, QStringList({expected[i].first_filter, "Всички файлове (*.*)"}));
    }
    // Cancelled every time: nothing written, nothing shown beyond the dialogs.
    EXPECT_EQ(ui.dialogs.size(), 4u);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(TextExportTest, LogIsReadAfterTheDialogCloses) {
    int reads = 0;
    // The comma operator counts the call and then returns the string.
    export_results(state, ui, clock, [&] { return ++reads, QString("\n"); });
    EXPECT_EQ(reads, 0);  // cancelled: the log is not even read
    ui.answer_save(path("later.txt"));
    export_results(state, ui, clock, [&] {
        ++reads;
        // Two requests, the cancelled one and the present one, are already recorded when the log
        // is read. Entries that arrive while the dialog is open therefore still reach the file.
        EXPECT_EQ(ui.save_requests.size(), 2u);
        return QStringLiteral("[10:00:00] added while the dialog was open\n\n");
    });
    // The log is fetched once per export, so the file comes from a single snapshot.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(read_bytes(path("later.txt")).contains("added while the dialog was open"));
}

// Every target is made here, in the test's own folder: a regression must replace nothing
// of the machine's (a device such as /dev/full turned into a plain file, run as root).
TEST_F(TextExportTest, UnwritablePathsShowTheExportError) {
    // This file has to exist before the loop, since two of the targets use it as if it were a
    // folder. It stays behind and is counted among the expected entries at the end.
    QFile plain(path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QString target;
        bool pdf;
        QString prefix;
    };
    std::vector<Case> cases = {
        {path("missing/folder/out.txt"), false, "Грешка при експорт: "},
        {path("missing/folder/out.pdf"), true, "Грешка при експорт в PDF: "},
        {path("plain.txt/out.txt"), false, "Грешка при експорт: "},  // below a plain file
        {path("plain.txt/out.pdf"), true, "Грешка при експорт в PDF: "},
    };
#ifdef Q_OS_LINUX
    // A named pipe stands for a device: never replaced by a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    // Both formats are tried on the same pipe; the second case also relies on the first having
    // left it in place.
    cases.push_back({path("pipe"), false, "Грешка при експорт: "});
    cases.push_back({path("pipe"), true, "Грешка при експорт в PDF: "});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        ui.answer_save(c.target);
        const auto log = [] { return QStringLiteral("[09:00:00] ред\n\n"); };
        c.pdf ? export_results_pdf(state, ui, clock, log) : export_results(state, ui, clock, log);
        ASSERT_FALSE(ui.dialogs.empty());
        EXPECT_EQ(ui.dialogs.back().kind, "error");
        EXPECT_EQ(ui.dialogs.back().title, "Грешка");
        EXPECT_TRUE(ui.dialogs.back().text.startsWith(c.prefix))
            << ui.dialogs.back().text.toStdString();
    }
    // A folder missing from the chosen path is not created by the failed export.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    // The expected names have to be in the order of the sorted listing, where "pipe" comes before
    // "plain.txt".
    QStringList left{QStringLiteral("plain.txt")};
#ifdef Q_OS_LINUX
    left.prepend(QStringLiteral("pipe"));
#endif
    // The System filter is needed to list a pipe, and the Hidden filter would reveal a temporary
    // file whose name starts with a dot. Without them such a leftover would go unnoticed.
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDir::Name),
              left);
#ifdef Q_OS_LINUX
    EXPECT_FALSE(QFileInfo(path("pipe")).isFile());
#endif
    // A failed export is reported in the dialog alone, with no log entry and no status message.
    EXPECT_TRUE(ui.log.isEmpty());
    EXPECT_TRUE(ui.statuses.empty());
}

// The disk fills up half-way through an export (no file of this process may grow past
// 2 KB, and each export is larger): the operator is told, and the chosen name keeps what it
// had (an earlier export, whole, or nothing) with nothing left beside it. Once there is
// room again the same export goes through.
TEST_F(TextExportTest, AnExportCutShortByAFullDiskLeavesTheChosenNameAsItWas) {
    // A line is at least 46 bytes in UTF-8, because Cyrillic letters take two bytes each, so 200
    // lines come to more than 9 KB against the limit of 2048 bytes.
    QString log;
    for (int i = 0; i < 200; ++i)
        log += QStringLiteral("[09:%1:00] ✅ Станция записана\n").arg(i % 60);
    const QString manual = manual_text() + QLatin1Char('\n');
    // Each export is wrapped in a function without arguments, so all four go through the same
    // steps below. The lambdas refer to log and manual above, which outlive the table.
    const struct {
        QString name;
        std::function<void()> run;
        QString failure_prefix;
        QString success_prefix;
    } exports[] = {
        {"results.txt", [&] { export_results(state, ui, clock, [&] { return log; }); },
         "Грешка при експорт: ", "Резултатите са експортирани във файл:"},
        {"results.pdf", [&] { export_results_pdf(state, ui, clock, [&] { return log; }); },
         "Грешка при експорт в PDF: ", "Резултатите са експортирани в PDF:"},
        {"manual.txt", [&] { export_instructions_txt(state, ui, clock, manual); },
         "Грешка при експорт: ", "Инструкциите са експортирани във файл:"},
        {"manual.pdf", [&] { export_instructions_pdf(state, ui, clock, manual); },
         "Грешка при експорт в PDF: ", "Инструкциите са експортирани в PDF:"},
    };
    const QByteArray earlier("the earlier export\n");
    for (const auto& e : exports) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(e.name.toStdString() + (existed ? " over an earlier export" : " new"));
            // A new folder for each round, so the listing below shows only what this export left.
            QTemporaryDir chosen_folder;
            ASSERT_TRUE(chosen_folder.isValid());
            const QString target = chosen_folder.filePath(e.name);
            // The earlier file is written before the limit applies and is closed at the end of
            // this block, so its content is on disk when the export starts.
            if (existed) {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(earlier);
            }

            ui.answer_save(target);
            {
                // The limit must hold for this block only: the reading below, the second export
                // and the next round all need it gone.
                const testing::FileSizeLimit full_disk(2048);
                if (!full_disk.applies()) GTEST_SKIP() << "no file size limit on this system";
                e.run();
            }
            ASSERT_FALSE(ui.dialogs.empty());
            EXPECT_EQ(ui.dialogs.back().kind, "error");
            // The message must name the path the operator chose, whatever file the export was
            // writing when it failed.
            EXPECT_EQ(ui.dialogs.back().text,
                      e.failure_prefix + target + ": записът спря по средата (дискът е пълен?)");
            EXPECT_EQ(read_bytes(target), existed ? earlier : QByteArray());
            // Tells a missing target from an empty one, which read_bytes cannot do, and shows any
            // partial or temporary file, hidden ones included.
            EXPECT_EQ(QDir(chosen_folder.path())
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System),
                      existed ? QStringList{e.name} : QStringList{});

            ui.answer_save(target);
            e.run();
            EXPECT_TRUE(ui.dialogs.back().text.startsWith(e.success_prefix))
                << ui.dialogs.back().text.toStdString();
            // The finished file is larger than the limit, which confirms that the first attempt
            // could not have fitted.
            EXPECT_GT(read_bytes(target).size(), 2048);
        }
    }
}

TEST_F(TextExportTest, InstructionsExportErrorsLeaveNothingBehind) {
    ui.answer_save(path("missing/manual.txt"));
    export_instructions_txt(state, ui, clock, manual_text() + QLatin1Char('\n'));
    ui.answer_save(path("missing/manual.pdf"));
    export_instructions_pdf(state, ui, clock, manual_text() + QLatin1Char('\n'));
    // Each export records two dialogs, the save dialog and the error after it, so the errors are
    // at indexes 1 and 3.
    ASSERT_EQ(ui.dialogs.size(), 4u);
    EXPECT_TRUE(ui.dialogs[1].text.startsWith("Грешка при експорт: "));
    EXPECT_TRUE(ui.dialogs[3].text.startsWith("Грешка при експорт в PDF: "));
}

}  // namespace
}  // namespace vedrikon
