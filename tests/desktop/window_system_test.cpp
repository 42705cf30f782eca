// What the window system and the operator's hand meet: the icon task bars and window
// switchers show (_NET_WM_ICON, read back from the X server), the emoji of the window in
// colour, and real clicks from the X server during an operation, which are dropped rather
// than replayed. They run on an Xvfb server of their own: `ctest -L desktop`.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/application.h"
#include "app/vedrikon_real_time.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

// Runs the event loop for a while, as the idle window does.
void let_the_window_run(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The images of a window's _NET_WM_ICON: width, height, then the ARGB pixels, for each.
std::vector<QImage> window_system_icons(const QWidget& window) {
    std::vector<QImage> icons;
    for (int attempt = 0; attempt < 50 && icons.empty(); ++attempt) {
        QCoreApplication::processEvents();
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-len"), QStringLiteral("4000000"), QStringLiteral("-id"),
                     QString::number(window.winId()), QStringLiteral("-notype"),
                     QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
        if (!xprop.waitForFinished(10000)) return {};
        const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
        if (!out.contains(QLatin1Char('='))) {
            let_the_window_run(20);
            continue;
        }
        const QStringList numbers = out.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        qsizetype at = 0;
        const auto next = [&] { return numbers.value(at++).trimmed().toUInt(); };
        while (at + 2 <= numbers.size()) {
            const int width = static_cast<int>(next());
            const int height = static_cast<int>(next());
            QImage image(width, height, QImage::Format_ARGB32);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) image.setPixel(x, y, next());
            icons.push_back(image);
        }
    }
    return icons;
}

// Pixels of strong colour: what an outline emoji, drawn in the text's colour, lacks.
int coloured_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
            const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
            if (high - low > 60) ++count;
        }
    }
    return count;
}

class WindowSystem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server (xvfb-run) with QT_QPA_PLATFORM=xcb";
        prepare_application(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void SetUp() override {
        window = std::make_unique<VedrikonRealTime>(serial, time, clock_state, &ui);
        let_the_window_run(100);
    }
    void TearDown() override { window.reset(); }

    QPushButton* button(const char* name) {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    int scans() const {
        return static_cast<int>(window->findChild<QPlainTextEdit*>(QStringLiteral("results_text"))
                                    ->toPlainText()
                                    .count(QStringLiteral("✅ Намерени 1 COM порта")));
    }
    // Clicks `target` through the X server (xdotool), first after `delay`, then again
    // `again` later, while this thread goes on.
    void start_clicks(QProcess& xdotool, QPushButton& target, const QString& delay,
                      const QString& again) {
        const QPoint at = target.mapToGlobal(target.rect().center());
        QStringList arguments{QStringLiteral("sleep"),     delay,
                              QStringLiteral("mousemove"), QString::number(at.x()),
                              QString::number(at.y()),     QStringLiteral("click"),
                              QStringLiteral("1")};
        if (!again.isEmpty())
            arguments << QStringLiteral("sleep") << again << QStringLiteral("click")
                      << QStringLiteral("1");
        xdotool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(xdotool.waitForStarted(10000));
    }

    testing::WorkingFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    testing::RecordingUi ui;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(WindowSystem, TheWindowShowsTheProgramsIconAtEverySize) {
    const std::vector<QImage> icons = window_system_icons(*window);
    const QIcon program = program_icon();
    ASSERT_EQ(icons.size(), program.availableSizes().size());
    for (const QImage& shown : icons) {
        SCOPED_TRACE(shown.width());
        const QImage drawn =
            program.pixmap(shown.size()).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, drawn);
    }
    std::vector<int> sizes;
    for (const QImage& shown : icons) sizes.push_back(shown.width());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

// "✅ Задай" in colour: the green box of the colour emoji face, not the black outline of
// a symbol face (the button's text and frame are grey).
TEST_F(WindowSystem, EmojiShowInColour) {
    EXPECT_GT(coloured_pixels(button("set_manual_assignment")->grab().toImage()), 20);
}

// Two impatient clicks on "🔍 Сканирай" made through the X server while the connection
// test waits on its station: no scan runs afterwards. The same click made when the window
// is idle scans at once, so the clicks did reach the window.
TEST_F(WindowSystem, ClicksDuringAnOperationAreDroppedNotReplayed) {
    serial.add_port(testing::port_info(QStringLiteral("COM5")));
    button("scan_ports")->click();
    window->controller().state().shared.write(
        [](SharedState& s) { s.device_assignments.set(5, QStringLiteral("COM5")); });
    const int scans_before = scans();

    QProcess impatient;
    start_clicks(impatient, *button("scan_ports"), QStringLiteral("0.8"), QStringLiteral("0.4"));
    button("test_connections")->click();  // about 3 s of the station's fixed waits
    // Its end may already have been taken in the operation's waits.
    ASSERT_TRUE(impatient.state() == QProcess::NotRunning || impatient.waitForFinished(10000));
    EXPECT_EQ(impatient.exitCode(), 0);
    let_the_window_run(300);
    EXPECT_EQ(scans(), scans_before);

    QProcess idle;
    start_clicks(idle, *button("scan_ports"), QStringLiteral("0"), QString());
    ASSERT_TRUE(idle.state() == QProcess::NotRunning || idle.waitForFinished(10000));
    let_the_window_run(300);
    EXPECT_EQ(scans(), scans_before + 1);
}

}  // namespace
}  // namespace vedrikon
