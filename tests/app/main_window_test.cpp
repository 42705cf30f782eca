#include "app/vedrikon_real_time.h"

#include "model/log_text.h"
#include "model/welcome_text.h"
#include "support/recording_ui.h"
#include "support/working_folder.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vedrikon {
namespace {

// Runs each test in an empty working folder, as the program runs in the operator's.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.is_valid());
    }
    void TearDown() override {
        window.reset();
    }
    VedrikonRealTime& open_window() {
        window = std::make_unique<VedrikonRealTime>(serial, time, &ui);
        return *window;
    }
    template <typename T>
    T* find(const QString& name) {
        return window->findChild<T*>(name);
    }
    // The log as the operator sees it once the event loop has shown the latest entries.
    QStringList log_lines() {
        QCoreApplication::processEvents();
        return find<QPlainTextEdit>("results_text")->toPlainText().split('\n');
    }

    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::RecordingUi ui;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(MainWindowTest, BuildsTheWindowAsLaidOut) {
    VedrikonRealTime& w = open_window();
    EXPECT_EQ(w.windowTitle(), "🔧 Ведрикон v3.0 (Реално време)");
    EXPECT_EQ(w.size(), QSize(1280, 620));

    const QStringList sections{"ℹ️ ИНФОРМАЦИЯ",        "🕐 СИСТЕМНО ВРЕМЕ (от 2025г.)",
                               "🔌 COM ПОРТОВЕ",       "🔎 ОТКРИТИ УСТРОЙСТВА",
                               "📋 ТЕКУЩИ НАЗНАЧЕНИЯ", "🎛️ КОНТРОЛ",
                               "✏️ РЪЧНО ЗАДАВАНЕ",    "🎯 СИНХРОНИЗИРАЙ ЕДНО",
                               "📊 СТАТИСТИКА"};
    QWidget* left = find<QWidget>("left_panel");
    ASSERT_NE(left, nullptr);
    QStringList titles;
    for (auto* box : left->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        titles << box->title();
    EXPECT_EQ(titles, sections);

    const std::pair<const char*, const char*> buttons[] = {
        {"show_instructions", "📖 Инструкции"},   {"scan_ports", "🔍 Сканирай"},
        {"fix_com_names", "🔧 Поправи"},           {"diagnose_ports", "🔬 Диагностика"},
        {"distribute_devices", "🔄 Разпредели"},   {"start_sync_all", "🕐Синхро.всички"},
        {"update_database", "💾 Актуал.БД"},       {"update_all_devices_time", "🔄 Обнови време"},
        {"test_connections", "🔍 Тествай"},        {"open_settings", "⚙️ Настройки"},
        {"export_results", "📄 Експорт TXT"},      {"export_results_pdf", "📑 Експорт PDF"},
        {"copy_results", "📋 Копирай"},            {"clear_results", "🗑️ Изчисти"},
        {"sync_button", "🔄 СИНХРОНИЗИРАЙ 🔄"},
    };
    for (const auto& [name, text] : buttons) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text)) << name;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(text)) << name;
    }

    EXPECT_EQ(find<QLabel>("route_label")->text(), "13(Старт),1-5,14,6-10,15");
    EXPECT_EQ(find<QLabel>("single_device_info")->text(), "Изберете устройство и COM порт");
    EXPECT_EQ(find<QComboBox>("device_id_var")->currentText(), "1");
    EXPECT_EQ(find<QComboBox>("manual_device_var")->currentText(), "13 (Старт)");
    EXPECT_TRUE(find<QLabel>("unix_label")->text().startsWith("UNIX(2025): "));
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                    .match(find<QLabel>("time_label")->text())
                    .hasMatch());
    for (const char* folder_name : {"data", "logs", "exports", "instructions"})
        EXPECT_TRUE(QDir(folder_name).exists()) << folder_name;
}

TEST_F(MainWindowTest, TheLogEndsWithTheWelcomeText) {
    open_window();
    QStringList lines = log_lines();
    ASSERT_EQ(lines.takeLast(), "");  // every entry ends with a line break
    const QStringList welcome = welcome_message_lines();
    ASSERT_GE(lines.size(), welcome.size());
    const QStringList tail = lines.mid(lines.size() - welcome.size());
    const QRegularExpression stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    for (int i = 0; i < welcome.size(); ++i) {
        ASSERT_TRUE(stamp.match(tail[i]).hasMatch()) << tail[i].toStdString();
        EXPECT_EQ(tail[i].mid(11), welcome[i]) << i;
    }
}

TEST_F(MainWindowTest, LogEntriesAreStampedOnTheirFirstLineOnly) {
    VedrikonRealTime& w = open_window();
    w.clear_results();
    time.set(TimePoint{std::chrono::seconds{1'750'000'000}});
    const QString stamp = QStringLiteral("[") + get_current_time_string(time) + "] ";
    w.add_result(QString());
    w.add_result(QStringLiteral("\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ"));
    w.add_result(QStringLiteral("a <b>&amp;</b>\nсекунда"));
    EXPECT_EQ(w.results_content(), stamp + "\n" + stamp + "\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ\n" +
                                       stamp + "a <b>&amp;</b>\nсекунда\n\n");
}

TEST_F(MainWindowTest, CopyPutsTheWholeLogPlusALineBreakOnTheClipboard) {
    VedrikonRealTime& w = open_window();
    w.clear_results();
    w.copy_results();
    EXPECT_EQ(QApplication::clipboard()->text(), "\n");
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().title, "Успех");
    EXPECT_EQ(ui.dialogs.back().text, "Резултатите са копирани в клипборда!");

    QApplication::clipboard()->setText(QStringLiteral("kept"));
    w.copy_selected_text();  // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(MainWindowTest, TheExitQuestionDecidesWhetherTheWindowCloses) {
    VedrikonRealTime& w = open_window();
    ui.answer(false);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.controller().state().sync_stopped);
    ASSERT_EQ(ui.dialogs.back().kind, "ok_cancel");
    EXPECT_EQ(ui.dialogs.back().title, "Изход");
    EXPECT_EQ(ui.dialogs.back().text, "Наистина ли искате да излезете?");

    ui.answer(true);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.controller().state().sync_stopped);
}

// The status line and the single-station label in each colour an operation may ask for.
TEST_F(MainWindowTest, StatusColoursReachTheLabelsAsTheirColourNames) {
    VedrikonRealTime& w = open_window();
    const std::pair<StatusColor, const char*> colours[] = {{StatusColor::blue, "blue"},
                                                           {StatusColor::green, "green"},
                                                           {StatusColor::orange, "orange"},
                                                           {StatusColor::red, "red"}};
    for (const auto& [colour, name] : colours) {
        w.set_status(QStringLiteral("проба"), colour);
        EXPECT_EQ(find<QLabel>("status_label")->text(), "Статус: проба");
        EXPECT_EQ(find<QLabel>("status_label")->styleSheet(), QStringLiteral("color: %1;").arg(name));
        w.set_single_device_info(QStringLiteral("COM3"), colour);
        EXPECT_EQ(find<QLabel>("single_device_info")->styleSheet(),
                  QStringLiteral("color: %1;").arg(name));
    }
}

TEST_F(MainWindowTest, AFileNamedDataStopsStartUpBeforeAnyWindow) {
    QFile blocker(QStringLiteral("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(open_window(), std::runtime_error);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

}  // namespace
}  // namespace vedrikon
