// The main window's buttons for the dialogs and the exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "app/vedrikon_real_time.h"
#include "dialogs/instructions_window.h"
#include "dialogs/settings_dialog.h"
#include "reports/font_registration.h"
#include "reports/manual_text.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

class WindowReportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.is_valid());
        window = std::make_unique<VedrikonRealTime>(serial, time, clock_state, &ui);
    }
    void TearDown() override { window.reset(); }
    void click(QWidget* parent, const char* name) {
        auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // A text file as the platform reads text (CR LF is one line break on Windows).
    QString read(const QString& path) {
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
    if (std::none_of(paths.begin(), paths.end(), [](const QString& p) { return QFile::exists(p); }))
        GTEST_SKIP() << "none of this system's fonts is installed";
    EXPECT_TRUE(window->controller().state().cyrillic_font_registered);
}

TEST_F(WindowReportsTest, ExportButtonsWriteTheResultsLog) {
    window->add_result("✅ ред за експорта");
    ui.answer_save(folder.filePath("exports/results.txt"));
    click(window.get(), "export_results");
    const QString text = read(folder.filePath("exports/results.txt"));
    EXPECT_TRUE(text.startsWith("Ведрикон - Резултати\n"));
    EXPECT_TRUE(text.contains("] ✅ ред за експорта\n"));
    EXPECT_EQ(ui.save_requests.back().initial_dir, folder.filePath("exports"));

    ui.answer_save(folder.filePath("exports/results.pdf"));
    click(window.get(), "export_results_pdf");
    EXPECT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath("exports/results.pdf")));
}

TEST_F(WindowReportsTest, SettingsOpenModalAndAskThroughTheWindow) {
    click(window.get(), "open_settings");
    auto* dialog = window->findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    ui.answer(false);
    click(dialog, "clear_actual_ids");
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().title, "Потвърждение");
    click(dialog, "cancel_settings");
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
    EXPECT_TRUE(read(folder.filePath("instructions/manual.txt")).endsWith(manual_text() + '\n'));
    EXPECT_TRUE(instructions->isVisible());
    click(instructions, "close_instructions");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<InstructionsWindow*>(), nullptr);
}

}  // namespace
}  // namespace vedrikon
