/*
 * Starts the real main window in a fresh working folder and checks what it leaves on disk and what
 * it tells the operator in its results log. Serial port, time and clock state are test doubles, so
 * no device is needed. The order within a test matters: the folder comes first because the stores
 * use relative paths, then any prepared file, then the window, which reads those files as it
 * starts. Standard output is captured around that start, and pending events are run so that queued
 * lines reach the log. Several tests compare a start with a prepared file against a clean one,
 * line by line.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "app/vedrikon_real_time.h"
#include "model/log_text.h"
#include "reports/pdf_document.h"
#include "reports/results_export.h"
#include "storage/storage_folder.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/unprivileged.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

// The fixture path is joined to the macro at compile time, so the macro must be a string literal.
// A file that won't open is reported with its name and yields empty bytes, because gtest's ASSERT
// macros can't be used in a function that returns a value.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(VEDRIKON_TEST_FIXTURES "/storage/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(WindowStorage, AFirstStartInAnEmptyFolderCreatesBothFilesAndFillsTheStatistics) {
    // Declared before the window and so destroyed after it: the window never outlives the folder
    // its relative paths lead to.
    testing::StorageFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    const std::string out = ::testing::internal::GetCapturedStdout();

    // Both console lines are searched for as one string, so they must be adjacent and in this
    // order; other output may surround them.
    EXPECT_NE(out.find("✅ Всички устройства са създадени в базата данни\n✅ Базата данни е "
                       "инициализирана\n"),
              std::string::npos)
        << out;
    // The written file is read in text mode but the fixture byte for byte, so the fixture has to
    // be stored with bare LF line breaks to match on Windows too.
    EXPECT_EQ(testing::StorageFolder::read_text(QStringLiteral("data/config.json")),
              fixture("first_start_config.json"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("data/rfid_database.db")).isFile());
    auto* stats = window.findChild<QLabel*>(QStringLiteral("stats_label"));
    ASSERT_NE(stats, nullptr);
    // The database already holds all 13 devices while every other count is still 0: creating the
    // rows doesn't count as finding or assigning a station.
    EXPECT_EQ(stats->text(),
              "БазаДанни: 13/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | Посл: Никога");

    // "💾 Актуал.БД" without assignments: the refresh's own lines and a blue status.
    auto* button = window.findChild<QPushButton*>(QStringLiteral("update_database"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The click runs its directly connected slots before it returns; this delivers whatever they
    // queued.
    QCoreApplication::processEvents();
    const QString log =
        window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("📊 АКТУАЛИЗАЦИЯ НА БАЗАТА ДАННИ")));
    // Matching from the closing bracket of the time stamp shows that the message begins its line
    // without depending on the time itself. The final line break makes it the last line of the
    // log.
    EXPECT_TRUE(log.endsWith(QStringLiteral("] ⚠️ Няма данни за актуализация\n")))
        << log.toStdString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
              "Статус: Актуализация на базата данни...");
}

// The results log as the operator reads it, one line each, without the time stamps.
QStringList window_log_lines(const VedrikonRealTime& window) {
    // The log ends with a line break, so the list normally ends with an empty string: "[09:00:00]
    // a\n" becomes {"a", ""}. The callers' clean.size() - 1 relies on that.
    QStringList lines;
    const QString text =
        window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
    // Anchored at the start, so a stamp further inside a line is kept. Static, so the pattern is
    // compiled once.
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] )"));
    // Each line is taken by value because remove() changes the string in place.
    for (QString line : text.split(QLatin1Char('\n'))) lines << line.remove(stamp);
    return lines;
}

// Returns the log of one complete start. A null config means no configuration file at all, which
// is different from an empty one. Folder and window live only for this call, so successive calls
// don't share files.
QStringList start_window_log(const QByteArray* config) {
    testing::StorageFolder folder;
    if (config) testing::StorageFolder::write(QStringLiteral("data/config.json"), *config);
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    QCoreApplication::processEvents();
    ::testing::internal::GetCapturedStdout();
    return window_log_lines(window);
}

// What the console says of the configuration at start is said in the window too, for the
// operator who has no console: after the start-up lines, the first scan's line still first.
TEST(WindowStorage, AConfigurationThatCouldNotBeUsedIsSaidInTheWindowWithWhereItIsKept) {
    // The baseline: the lines of a start that has nothing to complain about.
    const QStringList clean = start_window_log(nullptr);
    ASSERT_FALSE(clean.isEmpty());
    // The first file is a valid object followed by one byte too many, the second is valid JSON
    // with a wrong type, and the third mixes a usable ID with one written as text. The first two
    // set the whole file aside, the third just the skipped entry, hence the different names of the
    // copies.
    const struct {
        const char* name;
        QByteArray file;
        const char* line_start;
        const char* line_holds;
    } cases[] = {
        {"one stray byte", "{\"base_year\": 2024}x",
         "⚠️ Конфигурацията не можа да бъде прочетена: ", " Копие: data/config_unreadable_"},
        {"base_year as text", R"({"base_year": "2024"})",
         "⚠️ Конфигурацията не можа да бъде прочетена: base_year",
         "програмата работи с настройките по подразбиране. Копие: data/config_unreadable_"},
        {"skipped IDs", R"({"actual_device_ids": {"COM3": 13, "COM4": "4"}})",
         "⚠️ Пропуснати записи в конфигурацията (не са цели числа): \"COM4\": \"4\". ",
         " Копие: data/config_skipped_entries_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = start_window_log(&c.file);
        EXPECT_EQ(lines.first(), clean.first());
        // Everything the clean start shows, in its order, then the line.
        ASSERT_GT(lines.size(), clean.size() - 1);
        // The baseline's empty last element is left out. If clean is {"a", "b", ""}, the first two
        // lines must agree and the new message is expected at index 2, where the empty string was.
        EXPECT_EQ(lines.mid(0, clean.size() - 1), clean.mid(0, clean.size() - 1));
        const QString& said = lines[clean.size() - 1];
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.line_start))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.line_holds))) << said.toStdString();
        // The name of the copy varies, so its beginning is checked above and its extension here;
        // the extension also shows that nothing follows the path.
        EXPECT_TRUE(said.endsWith(QStringLiteral(".json"))) << said.toStdString();
    }
}

// A folder in the file's place can be neither read nor kept nor saved over: the window says
// so at start, and each change that cannot be written says it among its own lines.
TEST(WindowStorage, AConfigurationThatCannotBeSavedIsSaidInTheWindow) {
    testing::StorageFolder folder;
    // The inner folder keeps config.json from being empty, so it can't be removed by a plain rmdir
    // or replaced by renaming a file over it.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/config.json/in_the_way")));
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    QCoreApplication::processEvents();
    ::testing::internal::GetCapturedStdout();
    const QStringList lines = window_log_lines(window);
    const QStringList said = lines.filter(QStringLiteral("⚠️ Конфигурацията"));
    // One line has to cover both facts, that the file can't be read and that it won't be
    // overwritten; two separate warnings would fail here.
    ASSERT_EQ(said.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(
        QStringLiteral("⚠️ Конфигурацията не можа да бъде прочетена: data/config.json не е "
                       "обикновен файл (папка)")))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith(QStringLiteral("; файлът няма да бъде презаписан.")))
        << said[0].toStdString();
}

// No configuration yet, and none can be written (the data folder read-only): the window says
// that nothing learned will be kept.
TEST(WindowStorage, AFirstConfigurationThatCannotBeWrittenIsSaidInTheWindow) {
    const testing::Unprivileged unprivileged;
    // A privileged user such as root writes regardless of permission bits, and then the failure
    // this test needs would not occur.
    if (!testing::Unprivileged::permissions_bind())
        GTEST_SKIP() << "this user writes into read-only folders";
    testing::StorageFolder folder;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("logs")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("exports")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("instructions")));
    // Read and execute without write: the folder can still be listed and entered, but no file can
    // be created in it.
    QFile::setPermissions(QStringLiteral("data"), QFile::ReadOwner | QFile::ExeOwner);
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi prompts;  // the database's error box
    ::testing::internal::CaptureStdout();
    // Declared outside the block because the lines are compared after the window is gone.
    QStringList lines;
    {
        // The block ends the window while the folder is still read-only, so its destructor runs
        // under the same conditions as its start.
        VedrikonRealTime window(serial, time, clock_state, &prompts);
        QCoreApplication::processEvents();
        lines = window_log_lines(window);
    }
    ::testing::internal::GetCapturedStdout();
    // Write permission is given back before the first ASSERT, which could leave the test early and
    // with it a folder that can't be cleaned up.
    QFile::setPermissions(QStringLiteral("data"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList said = lines.filter(QStringLiteral("⚠️ Конфигурацията"));
    ASSERT_EQ(said.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(
        QStringLiteral("⚠️ Конфигурацията не можа да бъде записана в data/config.json: ")))
        << said[0].toStdString();
}

// Text of the configuration file reaches the window only made visible: a key holding a line
// break and a forged line, or the reader's "last read" holding a line separator, stays
// inside its own line in the results log, the text export and the PDF.
TEST(WindowStorage, ConfigurationTextCannotStartALineInTheLogOrTheExports) {
    // Looks like a genuine log line, stamp included, so a line break placed before it would be
    // enough to pass it off as one.
    const QString forged = QStringLiteral("[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ");
    const struct {
        const char* name;
        QByteArray file;
        const char* shown;  // in the line, as shown
    } cases[] = {
        {"a skipped key",
         QByteArray(R"({"actual_device_ids": {"COM3\n)") + forged.toUtf8() +
             R"(": "x", "COM4\r\u2029\u200f": "y"}})",
         R"("COM3\n[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ": "x", "COM4\r\u2029\u200f")"},
        {"a key written twice",
         QByteArray(R"({"a\u2028)") + forged.toUtf8() + R"(": 1, "a\u2028)" + forged.toUtf8() +
             R"(": 2})",
         R"(a\u2028[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ;)"},
        {"the reader's last read", "{\"last\": \"\xe2\x80\xa8" + forged.toUtf8(),
         R"(last read: '"\u2028[09:00:00] ✅ ВСИЧКИ 13 СТАНЦИИ СА СИНХРОНИЗИРАНИ')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StorageFolder folder;
        testing::StorageFolder::write(QStringLiteral("data/config.json"), c.file);
        testing::ScriptedSerial serial;
        testing::VirtualTime time;
        testing::FixedClockState clock_state;
        testing::RecordingUi prompts;
        ::testing::internal::CaptureStdout();
        VedrikonRealTime window(serial, time, clock_state, &prompts);
        QCoreApplication::processEvents();
        // The file name is set before the click, since the export needs it while the click is
        // handled.
        prompts.answer_save(QStringLiteral("exports/results.txt"));
        window.findChild<QPushButton*>(QStringLiteral("export_results"))->click();
        ::testing::internal::GetCapturedStdout();
        const QString shown = QString::fromUtf8(c.shown);
        // Two conditions together: no line may begin with the forged text, with or without its
        // stamp, and exactly one line must hold the escaped form. The second keeps the check from
        // passing when the text is missing altogether.
        const auto expect_one_line = [&](const QStringList& lines, const char* where) {
            for (const QString& line : lines)
                EXPECT_FALSE(line.startsWith(QStringLiteral("[09:00:00]")) ||
                             line.startsWith(QStringLiteral("✅ ВСИЧКИ")))
                    << where << ": " << line.toStdString();
            EXPECT_EQ(lines.filter(shown).size(), 1) << where;
        };

        // The log is taken with its stamps, not through window_log_lines, which would strip the
        // forged stamp too. toPlainText() turns Unicode line and paragraph separators into '\n',
        // so a raw one would show up as an extra line in the split.
        const QString log =
            window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
        expect_one_line(log.split(QLatin1Char('\n')), "window");
        QFile text_file(QStringLiteral("exports/results.txt"));
        ASSERT_TRUE(text_file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray bytes = text_file.readAll();
        // The three-byte sequences are U+2028, U+2029 and U+200F in UTF-8. Splitting at '\n' alone
        // would not notice them in the file.
        for (const char* separator : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\x8f", "\r"})
            EXPECT_FALSE(bytes.contains(separator)) << separator;
        expect_one_line(QString::fromUtf8(bytes).split(QLatin1Char('\n')), "text export");
        QStringList paragraphs;
        // The range is a data member of the returned document, which keeps that temporary alive
        // for the whole loop; a call on it in place of .flow would not, before C++23.
        for (const PdfFlowItem& item :
             results_pdf_document(QStringLiteral("now"), 2025, log_content(log), true).flow) {
            // get_if gives null for the other kinds of flow item, which are passed over.
            if (const auto* paragraph = std::get_if<PdfParagraph>(&item))
                paragraphs << paragraph->markup;
        }
        expect_one_line(paragraphs, "PDF");
    }
}

// A database that cannot be used (damaged, not a database, in a folder's place) is said in
// the results log too, not only in the box: once, after the start-up lines, with its path;
// and "💾 Актуал.БД" names the damage instead of saying there is nothing to update.
TEST(WindowStorage, ADamagedDatabaseIsSaidInTheLogAtStartAndByTheRefresh) {
    const QStringList clean = start_window_log(nullptr);
    // The length 16 keeps the NUL that ends SQLite's signature, which a plain C string would drop.
    // With 80 more bytes the file has 96, short of the 100-byte header, so the signature is right
    // but the rest is unusable.
    const struct {
        const char* name;
        QByteArray file;  // empty: a folder in the file's place
        const char* reason;
    } cases[] = {
        {"text, not a database", "Станции: 13, 1, 2\nне е база данни\n", "file is not a database"},
        {"a cut header", QByteArray("SQLite format 3\0", 16) + QByteArray(80, '\x7f'),
         "file is not a database"},
        {"a folder", QByteArray(), "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StorageFolder folder;
        if (c.file.isEmpty())
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/rfid_database.db")));
        else
            testing::StorageFolder::write(QStringLiteral("data/rfid_database.db"), c.file);
        testing::ScriptedSerial serial;
        testing::VirtualTime time;
        testing::FixedClockState clock_state;
        testing::RecordingUi prompts;  // the database's error box
        ::testing::internal::CaptureStdout();
        VedrikonRealTime window(serial, time, clock_state, &prompts);
        QCoreApplication::processEvents();
        ::testing::internal::GetCapturedStdout();
        const QStringList lines = window_log_lines(window);
        // The same sentence is expected at start and from the refresh; only the reason, SQLite's
        // own message, differs between the cases.
        const QString expected = QStringLiteral(
                                     "⚠️ Базата данни data/rfid_database.db не може да бъде "
                                     "използвана: %1; резултатите от синхронизацията няма да "
                                     "бъдат записвани в нея.")
                                     .arg(QString::fromUtf8(c.reason));
        ASSERT_GT(lines.size(), clean.size() - 1);
        EXPECT_EQ(lines.mid(0, clean.size() - 1), clean.mid(0, clean.size() - 1));
        // Index clean.size() - 1 is the first place after the start-up lines; the count below
        // rules out a repeat further on.
        EXPECT_EQ(lines[clean.size() - 1], expected);
        EXPECT_EQ(lines.count(expected), 1);

        ::testing::internal::CaptureStdout();
        window.findChild<QPushButton*>(QStringLiteral("update_database"))->click();
        QCoreApplication::processEvents();
        ::testing::internal::GetCapturedStdout();
        const QStringList after = window_log_lines(window);
        // With 20 elements this takes indexes 15 to 18 and leaves out the empty one at 19: a blank
        // line, the title, the rule of 60 signs and the damage message, with nothing after it.
        EXPECT_EQ(after.mid(after.size() - 5, 4),  // the text ends with a line break
                  (QStringList{QString(), QStringLiteral("📊 АКТУАЛИЗАЦИЯ НА БАЗАТА ДАННИ"),
                               QString(60, QLatin1Char('=')), expected}));
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                  "Статус: Грешка при актуализация");
    }
}

// A stored rate no adapter offers is said in the results log at start, after the
// greeting, and the program runs at 9600.
TEST(WindowStorage, AStoredBaudRateNoAdapterOffersIsSaidInTheLogAndNotUsed) {
    testing::StorageFolder folder;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    QFile config(QStringLiteral("data/config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // 4294977296 is 2^32 + 10000. Cut to 32 bits it would become 10000, which lies within the
    // accepted range, so the value must be checked before it is narrowed.
    config.write(R"({"base_year": 2025, "baud_rate": 4294977296})");
    // Closing writes out the buffered bytes, which the window has to find when it reads the file.
    config.close();
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    ::testing::internal::GetCapturedStdout();
    QCoreApplication::processEvents();

    const QString log =
        window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
    const QString line = QStringLiteral(
        "] ⚠️ baud_rate в конфигурацията (4294977296) не е цяло число между 110 и 4000000; "
        "използва се 9600\n");
    // The message gives the number as stored, not a narrowed one, and stands last in the log; the
    // count below shows it is said once.
    EXPECT_TRUE(log.endsWith(line)) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("baud_rate")), 1);
    // The log only claims the fallback; this checks the rate the program really holds.
    EXPECT_EQ(window.controller().state().baud_rate(), 9600);
}

}  // namespace
}  // namespace vedrikon
