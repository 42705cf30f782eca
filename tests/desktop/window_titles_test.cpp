// The titles the operator reads in the title bars, as the X server holds them. Qt's
// platform plugins may decorate what a widget's title says before they hand it on, so
// these tests ask the window system (through xdotool), not the widgets. They run on an
// Xvfb server of their own: `ctest -L desktop`.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/vedrikon_real_time.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

// The name the window system holds for a shown window.
QString window_system_title(const QWidget& window) {
    QString name;
    // The platform plugin sends a new title on its next turn; ask until it has arrived.
    for (int attempt = 0; attempt < 50 && name.isEmpty(); ++attempt) {
        QCoreApplication::processEvents();
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("getwindowname"), QString::number(window.winId())});
        if (!xdotool.waitForFinished(10000)) return QStringLiteral("<xdotool did not answer>");
        name = QString::fromUtf8(xdotool.readAllStandardOutput()).chopped(1);
    }
    return name;
}

class WindowTitles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server (xvfb-run) with QT_QPA_PLATFORM=xcb";
        prepare_application(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void SetUp() override {
        window = std::make_unique<VedrikonRealTime>(serial, time, clock_state);  // message boxes
        QCoreApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    // Opens a modal window with `open` (which may or may not wait for it), reads its title
    // from the window system while it waits for the operator, and dismisses it.
    QString title_of_modal(const std::function<void()>& open) {
        QString title;
        bool read = false;
        QEventLoop until_read;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            poll.stop();
            title = window_system_title(*dialog);
            read = true;
            dialog->reject();
            until_read.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &until_read, &QEventLoop::quit);  // no modal window came
        open();
        if (!read) until_read.exec();
        return title;
    }

    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(WindowTitles, TheMainWindowIsTitledExactlyAsWritten) {
    EXPECT_EQ(window_system_title(*window), "🔧 Ведрикон v3.0 (Реално време)");
}

TEST_F(WindowTitles, DialogsAndMessageBoxesAreTitledExactlyAsWritten) {
    VedrikonRealTime& w = *window;
    auto click = [&w](const char* button) {
        return [&w, button] { w.findChild<QPushButton*>(QString::fromLatin1(button))->click(); };
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"⚙️ Настройки", click("open_settings")},
        {"📖 Инструкции за работа с Ведрикон", click("show_instructions")},
        {"Изход", [&w] { w.close(); }},
        {"Успех", click("copy_results")},
        {"Информация",
         [&w] {
             w.controller().prompter().show_info(QStringLiteral("Информация"), QStringLiteral("т"));
         }},
        {"Предупреждение",
         [&w] {
             w.controller().prompter().show_warning(QStringLiteral("Предупреждение"),
                                                    QStringLiteral("т"));
         }},
        {"Грешка",
         [&w] {
             w.controller().prompter().show_error(QStringLiteral("Грешка"), QStringLiteral("т"));
         }},
        {"Потвърждение",
         [&w] {
             w.controller().prompter().ask_yes_no(QStringLiteral("Потвърждение"),
                                                  QStringLiteral("т"));
         }},
    };
    for (const auto& [title, open] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(title_of_modal(open), QString::fromUtf8(title));
    }
    EXPECT_TRUE(w.isVisible());  // the exit question was dismissed, not answered
}

}  // namespace
}  // namespace vedrikon
