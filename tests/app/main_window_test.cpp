/*
 * Drives the real main window with test doubles for the serial ports, the time, the clock state
 * and the dialogs, and reads the outcome from widgets looked up by object name. Every test goes
 * through open_window() first, because find() and log_lines() both use the window it creates. New
 * log entries reach the text view only once the event loop runs, so log_lines() processes events
 * before it reads, while results_content() is asked of the window directly. Answers to questions
 * are given to the recording UI before the action that asks, and the dialogs it recorded are
 * checked afterwards.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "app/platform_setup.h"
#include "app/vedrikon_real_time.h"
#include "model/log_text.h"
#include "model/welcome_text.h"
#include "port_fields.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

// Records the text a label had each time it was painted.
class PaintRecorder final : public QObject {
  public:
    PaintRecorder(QLabel* label, QStringList& painted) : label_(label), painted_(painted) {
        // An event filter sees each event before the label does, so the text noted is the one
        // about to be drawn.
        label_->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ << label_->text();
        // False passes the event on; returning true would swallow the paint and leave the label
        // undrawn.
        return false;
    }

  private:
    QLabel* label_;
    // The list belongs to the caller and must outlive the recorder, so a test declares it first.
    QStringList& painted_;
};

// Runs each test in an empty working folder, as the program runs in the operator's.
class MainWindowTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes its folders or
    // files anywhere but in the temporary folder.
    void SetUp() override { ASSERT_TRUE(folder.is_valid()); }
    // The window goes while the objects it was built on still exist.
    void TearDown() override { window.reset(); }
    VedrikonRealTime& open_window() {
        // The new window is built before the old one is released, so a test that opens several in
        // turn has to reset the pointer itself first. If the constructor throws, the pointer keeps
        // its former value.
        window = std::make_unique<VedrikonRealTime>(serial, time, clock_state, &ui);
        return *window;
    }
    // Searches the whole widget tree below the window and yields null when no child has both this
    // name and this type, so a renamed widget shows up here as a null pointer.
    template <typename T>
    T* find(const QString& name) {
        return window->findChild<T*>(name);
    }
    // The log as the operator sees it once the event loop has shown the latest entries.
    QStringList log_lines() {
        QCoreApplication::processEvents();
        // The view's text ends with a line break, so the last element of the split is an empty
        // string, which callers take off before they compare.
        return find<QPlainTextEdit>("results_text")->toPlainText().split('\n');
    }

    // Members are destroyed in reverse order: the folder, declared first, outlasts everything that
    // may use it, and the window, declared last, is the first to go.
    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi ui;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(MainWindowTest, BuildsTheWindowAsLaidOut) {
    VedrikonRealTime& w = open_window();
    EXPECT_EQ(w.windowTitle(), "🔧 Ведрикон v3.0 (Реално време)");
    EXPECT_EQ(w.size(), QSize(1280, 620));

    const QStringList sections{
        "ℹ️ ИНФОРМАЦИЯ",          "🕐 СИСТЕМНО ВРЕМЕ (от 2025г.)", "🔌 COM ПОРТОВЕ",
        "🔎 ОТКРИТИ УСТРОЙСТВА", "📋 ТЕКУЩИ НАЗНАЧЕНИЯ",          "🎛️ КОНТРОЛ",
        "✏️ РЪЧНО ЗАДАВАНЕ",      "🎯 СИНХРОНИЗИРАЙ ЕДНО",         "📊 СТАТИСТИКА"};
    QWidget* left = find<QWidget>("left_panel");
    ASSERT_NE(left, nullptr);
    QStringList titles;
    // Only direct children count, so a group box nested inside a section would not appear as a
    // section of its own. The titles are compared as a list, which makes their order part of the
    // check.
    for (auto* box : left->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        titles << box->title();
    EXPECT_EQ(titles, sections);

    const std::pair<const char*, const char*> buttons[] = {
        {"show_instructions", "📖 Инструкции"},  {"scan_ports", "🔍 Сканирай"},
        {"fix_com_names", "🔧 Поправи"},         {"diagnose_ports", "🔬 Диагностика"},
        {"distribute_devices", "🔄 Разпредели"}, {"start_sync_all", "🕐Синхро.всички"},
        {"update_database", "💾 Актуал.БД"},     {"update_all_devices_time", "🔄 Обнови време"},
        {"test_connections", "🔍 Тествай"},      {"open_settings", "⚙️ Настройки"},
        {"export_results", "📄 Експорт TXT"},    {"export_results_pdf", "📑 Експорт PDF"},
        {"copy_results", "📋 Копирай"},          {"clear_results", "🗑️ Изчисти"},
        {"sync_button", "🔄 СИНХРОНИЗИРАЙ 🔄"},
    };
    for (const auto& [name, text] : buttons) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text)) << name;
        // The accessible name has to equal the caption, emoji included, so changing one without
        // the other fails here.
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
    // The names are relative and the working folder starts out empty, so opening the window must
    // have created all four.
    for (const char* folder_name : {"data", "logs", "exports", "instructions"})
        EXPECT_TRUE(QDir(folder_name).exists()) << folder_name;
}

TEST_F(MainWindowTest, TheLogEndsWithTheWelcomeText) {
    open_window();
    QStringList lines = log_lines();
    ASSERT_EQ(lines.takeLast(), "");  // every entry ends with a line break
    const QStringList welcome = welcome_message_lines();
    // Without this check a log shorter than the welcome text would give the mid() below a negative
    // start.
    ASSERT_GE(lines.size(), welcome.size());
    // Only the end of the log is compared, so entries written before the welcome text do not
    // disturb the test.
    const QStringList tail = lines.mid(lines.size() - welcome.size());
    const QRegularExpression stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    for (int i = 0; i < welcome.size(); ++i) {
        ASSERT_TRUE(stamp.match(tail[i]).hasMatch()) << tail[i].toStdString();
        // The stamp "[12:34:56] " is 11 characters long: two brackets, eight for the time and one
        // space. What follows must be the welcome line unchanged.
        EXPECT_EQ(tail[i].mid(11), welcome[i]) << i;
    }
}

// Whether the computer's clock follows a time source is the entry right after the welcome
// text; where that cannot be known, nothing is said.
TEST_F(MainWindowTest, TheComputersClockStateFollowsTheWelcomeText) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        ClockStatus status;
        // Entries expected right after the welcome text. An empty list means that the welcome text
        // itself must end the log, which is how the unknown state is shown to say nothing.
        QStringList after_welcome;
    };
    const Case cases[] = {
        {"synchronised",
         {ClockSync::synchronised, 12ms},
         {"🛰️ Часовникът на компютъра е синхронизиран с точно време (±12 ms)"}},
        {"synchronised, no estimate",
         {ClockSync::synchronised, std::nullopt},
         {"🛰️ Часовникът на компютъра е синхронизиран с точно време"}},
        {"unsynchronised",
         {ClockSync::unsynchronised, std::nullopt},
         {"⚠️ Часовникът на компютъра НЕ е синхронизиран с точно време — станциите ще "
          "получат неговото време"}},
        {"unknown", {ClockSync::unknown, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        // The previous case's window is destroyed first, so that two windows never exist side by
        // side.
        window.reset();
        // Set before the window opens, since the entries logged at start-up depend on it.
        clock_state.answer = c.status;
        open_window();
        QStringList lines = log_lines();
        ASSERT_EQ(lines.takeLast(), "") << c.name;
        // Welcome text and clock entry are matched as one block at the end of the log, which
        // proves that nothing stands between them or after them.
        const QStringList expected = welcome_message_lines() + c.after_welcome;
        ASSERT_GE(lines.size(), expected.size()) << c.name;
        QStringList tail = lines.mid(lines.size() - expected.size());
        for (QString& line : tail) line = line.mid(11);  // the time stamp
        EXPECT_EQ(tail, expected) << c.name;
    }
}

TEST_F(MainWindowTest, LogEntriesAreStampedOnTheirFirstLineOnly) {
    VedrikonRealTime& w = open_window();
    // Drops the start-up entries, so that the whole content can be compared exactly below.
    w.clear_results();
    time.set(TimePoint{std::chrono::seconds{1'750'000'000}});
    // Formatted from the same virtual clock rather than written out, so the test does not rest on
    // how that instant reads as local time.
    const QString stamp = QStringLiteral("[") + get_current_time_string(time) + "] ";
    w.add_result(QString());
    w.add_result(QStringLiteral("\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ"));
    w.add_result(QStringLiteral("a <b>&amp;</b>\nсекунда"));
    // Each entry is the stamp, the text as given and one line break, and the content adds one more
    // break at the end. The empty entry thus becomes a bare stamp, the entry that begins with a
    // break has its stamp alone on a line, and the markup in the third stays literal text.
    EXPECT_EQ(w.results_content(), stamp + "\n" + stamp + "\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ\n" +
                                       stamp + "a <b>&amp;</b>\nсекунда\n\n");
}

TEST_F(MainWindowTest, CopyPutsTheWholeLogPlusALineBreakOnTheClipboard) {
    VedrikonRealTime& w = open_window();
    w.clear_results();
    w.copy_results();
    // The log is empty after clearing, so what remains is just the line break that copying adds.
    EXPECT_EQ(QApplication::clipboard()->text(), "\n");
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().title, "Успех");
    EXPECT_EQ(ui.dialogs.back().text, "Резултатите са копирани в клипборда!");

    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // With no selection the clipboard must keep its earlier content instead of being emptied.
    w.copy_selected_text();  // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(MainWindowTest, TheExitQuestionDecidesWhetherTheWindowCloses) {
    VedrikonRealTime& w = open_window();
    ui.answer(false);
    // close() returns false when the window refuses the close event. A refusal must also leave
    // synchronisation running, so sync_stopped is checked on both paths.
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
    // The same name serves both labels: for blue, each style sheet must be exactly "color: blue;".
    const std::pair<StatusColor, const char*> colours[] = {{StatusColor::blue, "blue"},
                                                           {StatusColor::green, "green"},
                                                           {StatusColor::orange, "orange"},
                                                           {StatusColor::red, "red"}};
    for (const auto& [colour, name] : colours) {
        w.set_status(QStringLiteral("проба"), colour);
        EXPECT_EQ(find<QLabel>("status_label")->text(), "Статус: проба");
        EXPECT_EQ(find<QLabel>("status_label")->styleSheet(),
                  QStringLiteral("color: %1;").arg(name));
        w.set_single_device_info(QStringLiteral("COM3"), colour);
        EXPECT_EQ(find<QLabel>("single_device_info")->styleSheet(),
                  QStringLiteral("color: %1;").arg(name));
    }
}

// A screen reader announces a label by its accessible name: the text it shows now, not
// the text it was built with.
TEST_F(MainWindowTest, LabelsAnnounceTheTextTheyShowNow) {
    VedrikonRealTime& w = open_window();
    w.set_status(QStringLiteral("Сканиране на COM портове..."), StatusColor::blue);
    w.set_ports_count(3);
    // The numbers reappear in the expected text out of thirteen: 13 gives 13/13, 1 gives 1/13, 0
    // gives 0/13 and the last 1 gives ID 1/13. The missing time reads as "Никога".
    w.show_statistics(Statistics{13, 1, 0, 1, std::nullopt});
    w.set_single_device_info(QStringLiteral("✅ Device 5 е синхронизирано"), StatusColor::green);
    const std::pair<const char*, QString> labels[] = {
        {"status_label", QStringLiteral("Статус: Сканиране на COM портове...")},
        {"ports_count_label", QStringLiteral("Налични портове: 3")},
        {"stats_label", QStringLiteral("БазаДанни: 13/13 | Открити: 1/13 | Назначени: 0/13 | "
                                       "ID: 1/13 | Посл: Никога")},
        {"single_device_info", QStringLiteral("✅ Device 5 е синхронизирано")},
        {"time_label", get_current_time_string(time)},
        {"unix_label",
         QStringLiteral("UNIX(2025): %1")
             .arg(get_unix_time_2025(time, w.controller().state().current_time_base()))},
    };
    for (const auto& [name, shown] : labels) {
        SCOPED_TRACE(name);
        // Asks through Qt's accessibility layer, as a screen reader would, instead of reading the
        // label's own property.
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(find<QLabel>(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(QAccessible::Name), shown);
    }
}

// Both editable port drop-downs show the platform's longest usual port names whole
// (/dev/ttyUSB10 on Linux, COM10 on Windows), whatever the ports listed, and are no wider
// than those names or six characters need: a longer name scrolls inside the field.
TEST_F(MainWindowTest, PortDropDownsShowThePlatformsLongestUsualNamesWhole) {
    // A name shorter than the longest usual ones, so the width cannot come merely from fitting the
    // ports listed.
    serial.add_port(testing::port_info(QStringLiteral("/dev/ttyS0")));
    open_window();
    // Lets the layout settle, since the widths measured below are the laid-out ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::port_names_cut(*window, longest_usual_port_names() + QStringList{"COM10"}),
              QStringList());
    for (const char* name : {"port_combo", "manual_port_combo"}) {
        SCOPED_TRACE(name);
        auto* combo = find<QComboBox>(name);
        const QFontMetrics metrics(combo->lineEdit()->font());
        // Six digits are the floor; the loop below raises it when a usual port name is wider in
        // this font.
        int needed = metrics.horizontalAdvance(QString(6, '0'));
        for (const QString& port : longest_usual_port_names())
            needed = std::max(needed, metrics.horizontalAdvance(port));
        EXPECT_GE(testing::port_field_text_width(*combo), needed);
        // Less than two digits of slack is allowed. If a digit were 8 pixels wide and 100 were
        // needed, 100 to 115 would pass and 116 would fail.
        EXPECT_LT(testing::port_field_text_width(*combo),
                  needed + metrics.horizontalAdvance(QString(2, '0')));
    }
}

// The manual-assignment buttons are as wide as written, in characters of their own font (the
// width of its digit 0, the unit a character-wide field is measured in): the room a button
// leaves for its text, its width less the style's margin and frame, is that many whole
// characters. All four stand side by side, left to right, within the left panel's width.
TEST_F(MainWindowTest, ManualAssignmentButtonsAreAsWideAsWritten) {
    open_window();
    QCoreApplication::processEvents();
    const std::pair<const char*, int> buttons[] = {
        {"set_manual_assignment", 10},
        {"clear_all_assignments", 22},
        {"update_assignments_display_manual", 12},
        {"check_assignments", 12},
    };
    QWidget* viewport = find<QScrollArea>("left_scroll")->viewport();
    // Starts at -1 so that a first button at the very left edge, at 0, still passes the strict
    // comparison.
    int previous_right = -1;
    for (const auto& [name, chars] : buttons) {
        SCOPED_TRACE(name);
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        QStyleOptionButton option;
        option.initFrom(button);
        const QStyle* style = button->style();
        // The margin is taken off once, as the style gives it for both sides together, and the
        // frame twice, once for each side.
        const int text_room = button->width() -
                              style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) -
                              2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const int character = QFontMetrics(button->font()).horizontalAdvance(QLatin1Char('0'));
        // Whole-number division drops a partial character: with an 8-pixel digit, 80 to 87 pixels
        // of room all count as 10.
        EXPECT_EQ(text_room / character, chars) << text_room << " pixels of text room";

        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        // The panel scrolls up and down only: a button past its right edge is cut off.
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), viewport->rect().right()) << "cut off at the panel's edge";
        // right() is the last pixel inside a rectangle, so this rules out any overlap but lets two
        // buttons touch.
        EXPECT_GT(shown.left(), previous_right);
        previous_right = shown.right();
    }
}

// set_status shows the new status at once, and handles nothing else meanwhile: a close
// request that is waiting (here, while a worker's status post is applied) is answered
// only after it returns.
TEST_F(MainWindowTest, SetStatusPaintsAtOnceAndHandlesNoWaitingEvent) {
    VedrikonRealTime& w = open_window();
    // Deals with everything left from opening the window, so that the close request posted below
    // is the event under test.
    QCoreApplication::processEvents();
    auto* status = find<QLabel>("status_label");
    QStringList painted;
    PaintRecorder recorder(status, painted);

    ui.answer(false);  // Cancel to the exit question, when it comes
    // Posting only queues the event, and Qt takes ownership of it; it is delivered when events are
    // next processed.
    QCoreApplication::postEvent(&w, new QCloseEvent);
    w.set_status(QStringLiteral("Синхронизиране 1/3: Device 13"), StatusColor::blue);
    // The recorder must have seen a paint by the time set_status returns, since no events have
    // been processed here since the call.
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(painted.last(), QStringLiteral("Статус: Синхронизиране 1/3: Device 13"));
    // Had set_status run the event loop, the queued close would already have asked its question.
    EXPECT_TRUE(ui.dialogs.empty());

    // Now the waiting close is delivered: it asks exactly once, and the answer given above keeps
    // the window open.
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs.back().title, "Изход");
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, AFileNamedDataStopsStartUpBeforeAnyWindow) {
    QFile blocker(QStringLiteral("data"));
    // Opening for writing creates the file, and a folder cannot be made where a file of that name
    // stands.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The exception leaves the window pointer empty, so TearDown has nothing to destroy.
    EXPECT_THROW(open_window(), std::runtime_error);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

}  // namespace
}  // namespace vedrikon
