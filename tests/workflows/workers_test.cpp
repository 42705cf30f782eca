#include "workflows/workers.h"

#include "workflow_fixture.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <latch>

namespace vedrikon::testing {
namespace {

using namespace std::chrono_literals;

// The window's side of the workers: a recording UI behind a gate on this thread.
class WorkersTest : public ::testing::Test {
protected:
    RecordingUi ui;
    VirtualTime time;
    ScriptedSerial serial;
    AppState state;
    ConfigFile config_file{state};
    DeviceDatabase database{state, time};
    AppContext ui_ctx{state, ui, ui, ui, time, time, serial, config_file, database};
    QObject window;
    std::shared_ptr<UiGate> gate = std::make_shared<UiGate>(&window);
    Workers workers{ui_ctx, gate};
};

// Runs the UI thread's event loop until the posted calls have been applied.
void apply_posts() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TEST_F(WorkersTest, SecondStartRunsBesideTheFirstAndShutdownWakesBoth) {
    std::latch both_asleep(2);
    std::atomic<int> woke_normally{0};
    const WorkerBody body = [&](const AppContext& ctx) {
        ctx.reporter.add_result("before the pause");
        both_asleep.count_down();
        ctx.sleeper.sleep_for(24h);  // only the shutdown ends it
        ++woke_normally;
        ctx.reporter.add_result("after the pause");
    };
    workers.start_worker(body);
    workers.start_worker(body);
    both_asleep.wait();
    EXPECT_EQ(workers.running(), 2);

    gate->close();
    EXPECT_TRUE(workers.shutdown(10s));
    EXPECT_EQ(workers.running(), 0);
    EXPECT_EQ(woke_normally, 0);
    apply_posts();
    EXPECT_EQ(ui.log, (QStringList{"before the pause", "before the pause"}));

    workers.start_worker(body);  // nothing starts once the program is closing
    EXPECT_EQ(workers.running(), 0);
}

TEST_F(WorkersTest, WindowUpdatesArriveInOrderOnTheUiThread) {
    workers.start_worker([](const AppContext& ctx) {
        ctx.reporter.start_progress();
        for (int i = 0; i < 100; ++i) ctx.reporter.add_result(QString::number(i));
        ctx.view.set_single_device_info("done", StatusColor::green);
        ctx.reporter.stop_progress();
    });
    EXPECT_TRUE(workers.shutdown(10s));
    EXPECT_TRUE(ui.log.isEmpty());  // nothing is applied off the UI thread
    apply_posts();
    ASSERT_EQ(ui.log.size(), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ui.log[i], QString::number(i));
    EXPECT_EQ(ui.single_device_info, "done");
    EXPECT_EQ(ui.progress_starts, 1);
    EXPECT_FALSE(ui.progress_running);
}

}  // namespace
}  // namespace vedrikon::testing
