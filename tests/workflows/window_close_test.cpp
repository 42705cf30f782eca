#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app/vedrikon_real_time.h"
#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

// The operator closes the window while sync all waits inside its first exchange: the
// event loop ends, the worker unwinds from its wait without writing to the station, the
// port is released, and the process ends normally.
void close_during_first_wait_and_exit(const QString& folder) {
    if (!QDir::setCurrent(folder)) std::exit(4);
    ScriptedSerial serial;
    serial.add_port(port_info("COM3"), confirming_station());
    serial.add_port(port_info("COM4"), confirming_station());
    VirtualTime clock;
    FixedClockState clock_state;
    RecordingUi prompts;  // OK to "Изход", Yes to everything else

    auto* window = new VedrikonRealTime(serial, clock, clock_state, &prompts);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->controller().state().shared.write([](SharedState& s) {
        s.actual_device_ids.set("COM3", 13);
        s.actual_device_ids.set("COM4", 1);
        s.device_assignments.set(13, "COM3");
        s.device_assignments.set(1, "COM4");
    });
    window->findChild<QPushButton*>("start_sync_all")->click();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (serial.calls().contains("open COM3 baud=9600 read=5000 write=5000")) {
            poll.stop();
            window->close();
        }
    });
    poll.start(1);
    const int status = QApplication::exec();

    const QStringList calls = serial.calls();
    const bool nothing_written = std::none_of(
        calls.begin(), calls.end(), [](const QString& c) { return c.startsWith("write "); });
    const bool clean = nothing_written && serial.open_links() == 0 && calls.last() == "close" &&
                       WorkflowTest::sync_log_rows().isEmpty();
    std::exit(clean ? status : 3);
}

// The process the death test starts runs this test again from its start and ends inside
// EXPECT_EXIT without unwinding, so it must own nothing to clean up: the folder it works in
// is made and removed here, in the test's own process, and handed to it by name.
TEST(WindowCloseTest, ClosingDuringARunEndsTheProcessAtOnceAndCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const handed = "VEDRIKON_CLOSE_TEST_FOLDER";
    std::optional<QTemporaryDir> own;
    QString folder = qEnvironmentVariable(handed);
    if (folder.isEmpty()) {
        own.emplace();
        ASSERT_TRUE(own->isValid());
        folder = own->path();
        qputenv(handed, folder.toLocal8Bit());
    }
    EXPECT_EXIT(close_during_first_wait_and_exit(folder), ::testing::ExitedWithCode(0), "");
    if (own) qunsetenv(handed);
}

}  // namespace
}  // namespace vedrikon::testing
