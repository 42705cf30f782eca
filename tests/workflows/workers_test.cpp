#include "workflows/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "support/qstring_printer.h"
#include "support/test_context.h"
#include "support/ui_thread.h"

namespace vedrikon::testing {
namespace {

using namespace std::chrono_literals;

// Workers over a scripted context, posting to a recording UI on this (the UI) thread.
class WorkersTest : public ::testing::Test, protected TestContext {
  protected:
    UiThread ui_thread;
    Workers workers{ctx, ui_thread.gate};
};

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

    ui_thread.gate->close();
    EXPECT_TRUE(workers.shutdown(10s));
    EXPECT_EQ(workers.running(), 0);
    EXPECT_EQ(woke_normally, 0);
    EXPECT_TRUE(ui.log.isEmpty());  // a worker's reports are posted, never applied off this thread
    ui_thread.apply_posts();
    EXPECT_EQ(ui.log, (QStringList{"before the pause", "before the pause"}));

    workers.start_worker(body);  // nothing starts once the program is closing
    EXPECT_EQ(workers.running(), 0);
}

}  // namespace
}  // namespace vedrikon::testing
