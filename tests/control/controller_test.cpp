// The controller without a window: the operation runner and the close request.
#include "control/controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "support/dated_file.h"
#include "support/fixed_clock_state.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.is_valid());
        QObject::connect(&controller, &Controller::close_request_due,
                         [this] { ++close_requests_due; });
    }

    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi ui;
    Controller controller{serial, time, clock_state, ui, ui, ui};
    int close_requests_due = 0;
};

TEST_F(ControllerTest, ACloseRequestDuringAnOperationIsAskedOnlyAfterItReturns) {
    bool answered_inside = true;
    controller.run_operation([&] {
        answered_inside = controller.answer_close_request();
        EXPECT_TRUE(ui.dialogs.empty());  // no question while the operation runs
    });
    EXPECT_FALSE(answered_inside);
    EXPECT_FALSE(controller.state().sync_stopped);
    EXPECT_EQ(close_requests_due, 0);  // queued: the click unwinds first
    QCoreApplication::processEvents();
    EXPECT_EQ(close_requests_due, 1);

    ui.answer(false);
    EXPECT_FALSE(controller.answer_close_request());
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs.back().kind, "ok_cancel");
    EXPECT_EQ(ui.dialogs.back().title, "Изход");
    EXPECT_FALSE(controller.state().sync_stopped);

    ui.answer(true);
    EXPECT_TRUE(controller.answer_close_request());
    EXPECT_TRUE(controller.state().sync_stopped);
    EXPECT_TRUE(controller.answer_close_request());  // already shut down: no second question
    EXPECT_EQ(ui.dialogs.size(), 2u);
}

TEST_F(ControllerTest, AnOperationsFailureIsShownAndTheNextOneRuns) {
    controller.run_operation([] { throw std::runtime_error("диск пълен"); });
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs.back().kind, "error");
    EXPECT_EQ(ui.dialogs.back().title, "Грешка");
    EXPECT_EQ(ui.dialogs.back().text, "диск пълен");

    bool ran = false;
    controller.run_operation([&] { ran = true; });
    EXPECT_TRUE(ran);
    ui.answer(true);
    EXPECT_TRUE(controller.answer_close_request());  // not counted as busy any more
}

void post_click(QPushButton& button) {
    const QPointF at = button.rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(
            &button, new QMouseEvent(type, at, button.mapToGlobal(at), Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
    }
}

// Two impatient clicks and a key press made while an operation holds the UI thread reach
// the event queue; none of them runs once the operation has returned. What keeps the
// window alive meanwhile (a timer, a call posted by a worker) still runs.
TEST_F(ControllerTest, InputMadeDuringAnOperationIsDroppedNotReplayed) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("🔍 Сканирай"), &window);
    auto* field = new QLineEdit(&window);
    window.show();
    int scans = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++scans; });
    post_click(*button);  // a click before the operation is handled as ever
    QCoreApplication::processEvents();
    ASSERT_EQ(scans, 1);

    bool posted_call_ran = false;
    controller.run_operation([&] {
        post_click(*button);
        post_click(*button);
        field->setFocus();
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QMetaObject::invokeMethod(&window, [&] { posted_call_ran = true; }, Qt::QueuedConnection);
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(posted_call_ran);

    post_click(*button);  // and the window answers the operator again
    QCoreApplication::processEvents();
    EXPECT_EQ(scans, 2);
}

std::optional<Qt::CursorShape> override_cursor() {
    const QCursor* shown = QGuiApplication::overrideCursor();
    return shown ? std::optional<Qt::CursorShape>(shown->shape()) : std::nullopt;
}

// Notes the cursor each question is asked under.
class CursorNotingPrompter final : public Prompter {
  public:
    std::vector<std::optional<Qt::CursorShape>> cursors;
    void show_info(const QString&, const QString&) override { note(); }
    void show_warning(const QString&, const QString&) override { note(); }
    void show_error(const QString&, const QString&) override { note(); }
    bool ask_yes_no(const QString&, const QString&) override { return note(); }
    bool ask_ok_cancel(const QString&, const QString&) override { return note(); }
    QString ask_save_file_name(const SaveFileRequest&) override {
        note();
        return {};
    }

  private:
    bool note() {
        cursors.push_back(override_cursor());
        return true;
    }
};

// The wait cursor shows while an operation runs, gives way to the normal one while the
// operation asks a question or shows its failure, and is gone when it returns.
TEST_F(ControllerTest, TheWaitCursorShowsWhileAnOperationRunsButNotOverItsQuestions) {
    CursorNotingPrompter questions;
    Controller asking{serial, time, clock_state, ui, ui, questions};
    std::vector<std::optional<Qt::CursorShape>> during;
    asking.run_operation([&] {
        during.push_back(override_cursor());
        asking.prompter().ask_yes_no(QStringLiteral("Потвърждение"), QStringLiteral("т"));
        during.push_back(override_cursor());
    });
    EXPECT_EQ(override_cursor(), std::nullopt);
    asking.run_operation([] { throw std::runtime_error("диск пълен"); });
    EXPECT_EQ(override_cursor(), std::nullopt);

    using Cursors = std::vector<std::optional<Qt::CursorShape>>;
    EXPECT_EQ(during, (Cursors{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(questions.cursors, (Cursors{std::nullopt, std::nullopt}));  // the question, the error
    // Outside an operation a question is asked as ever.
    asking.prompter().show_info(QStringLiteral("Информация"), QStringLiteral("т"));
    EXPECT_EQ(questions.cursors.back(), std::nullopt);
}

// A save of the configuration or an export killed before its rename left its side file
// behind; the next start removes it without a word, in every folder the program writes
// such files in. One written just now may be a save of a second copy of the program,
// still running: it stays.
TEST_F(ControllerTest, StartUpRemovesWhatInterruptedSavesAndExportsLeftInEveryFolder) {
    using namespace std::chrono_literals;
    const QStringList left = {
        QStringLiteral("data/config.json.0a1b2c3d.tmp"),
        QStringLiteral("exports/rfid_sync_results_20250301_090507.txt.0a1b2c3d.tmp"),
        QStringLiteral("instructions/rfid_instructions_20250301_090507.pdf.0a1b2c3d.tmp"),
    };
    const QStringList running = {
        QStringLiteral("data/config.json.12345678.tmp"),
        QStringLiteral("exports/rfid_sync_results_20250301_090507.txt.12345678.tmp"),
        QStringLiteral("instructions/rfid_instructions_20250301_090507.txt.12345678.tmp"),
    };
    for (const char* folder_name : {"data", "exports", "instructions"})
        ASSERT_TRUE(QDir().mkpath(folder_name));
    for (const QString& path : left) ASSERT_TRUE(testing::write_dated_file(path, time.now() - 1h));
    for (const QString& path : running)
        ASSERT_TRUE(testing::write_dated_file(path, time.now() - 1s));

    ::testing::internal::CaptureStdout();
    controller.start_up();
    const std::string out = ::testing::internal::GetCapturedStdout();

    for (const QString& path : left) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(out.find(QFileInfo(path).fileName().toStdString()), std::string::npos) << out;
    }
    for (const QString& path : running) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("data/config.json")));
}

}  // namespace
}  // namespace vedrikon
