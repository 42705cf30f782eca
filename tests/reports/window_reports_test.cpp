// The main window's buttons for the dialogs and the exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <memory>

#include "app/vedrikon_real_time.h"
#include "dialogs/instructions_window.h"
#include "dialogs/settings_dialog.h"
#include "model/log_text.h"
#include "reports/font_registration.h"
#include "reports/manual_text.h"
#include "reports/results_export.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {
namespace {

// Each test gets its own main window, built on a scripted serial port, a virtual clock and a
// recording user interface, so a button click can be followed to the file or dialog it produces.
class WindowReportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs with a
        // null window.
        ASSERT_TRUE(folder.is_valid());
        window = std::make_unique<VedrikonRealTime>(serial, time, clock_state, &ui);
    }
    // The window goes first, while the objects it was built on still exist. Keep it declared last
    // as well, since members are destroyed in reverse order.
    void TearDown() override { window.reset(); }
    // The button is looked up by its Qt object name among all descendants of the parent. A missing
    // button fails the test but returns only from this helper, so the caller's next lines still
    // run.
    void click(QWidget* parent, const char* name) {
        auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // A text file as the platform reads text (CR LF is one line break on Windows).
    QString read(const QString& path) {
        // A file that can't be opened gives a null string, so a check that expects some text fails
        // instead of crashing.
        QFile file(path);
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                                : QString();
    }

    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi ui;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(WindowReportsTest, StartUpRegistersTheFontWhenOneIsInstalled) {
    const QStringList paths = font_search_paths(current_os_name());
    // The outcome depends on the fonts of the machine, so the test is skipped unless at least one
    // of the searched paths exists.
    if (std::none_of(paths.begin(), paths.end(), [](const QString& p) { return QFile::exists(p); }))
        GTEST_SKIP() << "none of this system's fonts is installed";
    // No call is needed here: the window was already built in SetUp, and the flag must be set by
    // then.
    EXPECT_TRUE(window->controller().state().cyrillic_font_registered);
}

TEST_F(WindowReportsTest, ExportButtonsWriteTheResultsLog) {
    window->add_result("✅ ред за експорта");
    // The answer is prepared before the click because the slot runs inside click(), which returns
    // only when the export has asked for its path.
    ui.answer_save(folder.filePath("exports/results.txt"));
    click(window.get(), "export_results");
    const QString text = read(folder.filePath("exports/results.txt"));
    EXPECT_TRUE(text.startsWith("Ведрикон - Резултати\n"));
    // The bracket closes the stamp put before the result; the time itself is not compared.
    EXPECT_TRUE(text.contains("] ✅ ред за експорта\n"));
    EXPECT_EQ(ui.save_requests.back().initial_dir, folder.filePath("exports"));

    ui.answer_save(folder.filePath("exports/results.pdf"));
    click(window.get(), "export_results_pdf");
    EXPECT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath("exports/results.pdf")));
}

// A station's reply that holds line breaks and terminal controls, run through a time-set
// exchange that reports into the window: the reply shows as part of its own line, in the
// log as the operator sees it, in the text export and in the PDF; no line of its making
// appears anywhere, and no control character is left to act in a terminal.
TEST_F(WindowReportsTest, AStationsReplyCannotWriteLinesOfItsOwnInTheLogOrTheExports) {
    const QByteArray forged = "[09:00:00]    ✅ УСПЕШНА СИНХРОНИЗАЦИЯ";
    // The bytes c2 85, e2 80 a8 and e2 80 a9 are the UTF-8 forms of U+0085, U+2028 and U+2029,
    // which text software may treat as line breaks. The NUL is added as a one-byte array because a
    // plain literal would end at it, and the last word after it shows that nothing is cut off
    // there.
    const QByteArray reply = "TIME_SYNC_OK:13:1\r" + forged + "\n[09:00:01] ✅\v\f" +
                             "\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\x1b[2J\x07\x08" +
                             QByteArray(1, '\0') + "край";
    // A genuine stamp of 09:00:00 would match the prefix searched for below and make the check
    // fail for the wrong reason.
    ASSERT_NE(get_current_time_string(time), "09:00:00");
    serial.add_port(testing::port_info("COM3"), testing::answering_station(reply));
    // This is a reference to the window's own state, so the exchange, the configuration and the
    // database all work on the same object as the window.
    AppState& state = window->controller().state();
    ConfigFile config_file{state, time, time};
    DeviceDatabase database{state, time};
    const AppContext ctx{state, *window,     ui,     ui,          time,
                         time,  clock_state, serial, config_file, database};
    // The exchange must accept the reply in spite of its tail; otherwise the later checks would
    // not be looking at a logged success.
    ASSERT_TRUE(sync_single_device(ctx, 13, QStringLiteral("COM3")).success);

    const QString shown_reply = QStringLiteral(
        "TIME_SYNC_OK:13:1\\r[09:00:00]    ✅ УСПЕШНА СИНХРОНИЗАЦИЯ\\n[09:00:01] "
        "✅\\v\\f\\x85\\u2028\\u2029\\e[2J\\a\\b\\0край");
    // The reply is read at the end of the exchange; only the port's closing follows.
    const QString stamp = QLatin1Char('[') + get_current_time_string(time) + QLatin1Char(']');
    // Every line begins as the program began it: with its stamp, or with a blank of its
    // own lines below a stamped one; none with the reply's text.
    const auto expect_no_forged_line = [&](const QStringList& lines, const char* where) {
        for (const QString& line : lines) {
            // The prefix stops before the last digit of the seconds, so it catches both forged
            // stamps, 09:00:00 and 09:00:01.
            EXPECT_FALSE(line.startsWith(QStringLiteral("[09:00:0")))
                << where << ": " << line.toStdString();
            // This word ends the reply, so it would begin a line if the last separators had acted
            // as breaks.
            EXPECT_FALSE(line.startsWith(QStringLiteral("край")))
                << where << ": " << line.toStdString();
        }
    };

    // Events still waiting are handled before the log is read.
    QCoreApplication::processEvents();
    auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("results_text"));
    QStringList seen;
    // Walking the blocks shows how the document itself divided the text: a paragraph break that
    // got through would appear as a block of its own.
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
        seen << block.text();
    expect_no_forged_line(seen, "log");
    // On a string list, contains() compares whole entries, so the stamp, the label and the escaped
    // reply must make up one complete line.
    EXPECT_TRUE(seen.contains(stamp + QStringLiteral("    📥 Получен отговор: ") + shown_reply))
        << log->toPlainText().toStdString();

    ui.answer_save(folder.filePath("exports/results.txt"));
    click(window.get(), "export_results");
    // The file is opened without text mode so that the bytes are examined as they were written.
    QFile text_file(folder.filePath("exports/results.txt"));
    ASSERT_TRUE(text_file.open(QIODevice::ReadOnly));
    const QByteArray bytes = text_file.readAll();
    // The carriage return is left out because Windows line ends contain it; it is checked below,
    // after text mode has translated those.
    for (const char c : {'\0', '\a', '\b', '\x1b', '\v', '\f'})
        EXPECT_FALSE(bytes.contains(c)) << "raw byte " << int(c);
    for (const char* separator : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"})
        EXPECT_FALSE(bytes.contains(separator)) << separator;
    const QString text = read(folder.filePath("exports/results.txt"));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    expect_no_forged_line(text.split(QLatin1Char('\n')), "text export");
    // The closing newline proves that the line ends right after the escaped reply.
    EXPECT_TRUE(text.contains(stamp + QStringLiteral("    📥 Получен отговор: ") + shown_reply +
                              QLatin1Char('\n')));

    // The PDF's content is built directly from the log so that its paragraphs can be compared as
    // text; the export button is then run to see that a file can be produced from the same log.
    const PdfDocument document =
        results_pdf_document(QStringLiteral("now"), 2025, log_content(log->toPlainText()), true);
    QStringList paragraphs;
    for (const PdfFlowItem& item : document.flow) {
        if (const auto* paragraph = std::get_if<PdfParagraph>(&item))
            paragraphs << paragraph->markup;
    }
    expect_no_forged_line(paragraphs, "PDF");
    EXPECT_TRUE(
        paragraphs.contains(stamp + QStringLiteral("    📥 Получен отговор: ") + shown_reply));
    ui.answer_save(folder.filePath("exports/results.pdf"));
    click(window.get(), "export_results_pdf");
    EXPECT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
}

TEST_F(WindowReportsTest, SettingsOpenModalAndAskThroughTheWindow) {
    // The click returns with the dialog still open although it is application-modal, which lets
    // the test go on to use it.
    click(window.get(), "open_settings");
    auto* dialog = window->findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // The refusal is prepared first because the confirmation is asked during the click.
    ui.answer(false);
    click(dialog, "clear_actual_ids");
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().title, "Потвърждение");
    click(dialog, "cancel_settings");
    // A deferred deletion waits for the event loop, which the test doesn't run. Sending those
    // events by hand destroys the closed dialog; otherwise findChild could still return it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<SettingsDialog*>(), nullptr);
}

TEST_F(WindowReportsTest, InstructionsWindowExportsAndCloses) {
    click(window.get(), "show_instructions");
    auto* instructions = window->findChild<InstructionsWindow*>();
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->isVisible());
    EXPECT_EQ(instructions->windowModality(), Qt::ApplicationModal);
    ui.answer_save(folder.filePath("instructions/manual.txt"));
    click(instructions, "export_instructions_txt");
    // Only the end of the file is compared, so text placed before the manual does not matter here.
    EXPECT_TRUE(read(folder.filePath("instructions/manual.txt")).endsWith(manual_text() + '\n'));
    EXPECT_TRUE(instructions->isVisible());
    click(instructions, "close_instructions");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<InstructionsWindow*>(), nullptr);
}

}  // namespace
}  // namespace vedrikon
