/*
 * Checks that calls made on a PostingUi are queued through a gate and reach the real receiver only
 * when the UI thread applies its posts. One test posts from a worker thread and checks order and
 * content; the other closes the gate and checks that later calls vanish. A recording window stands
 * at the receiving end of both.
 */
#include "seams/posting_ui.h"

#include <gtest/gtest.h>

#include <QThread>

#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/ui_thread.h"

namespace vedrikon {
namespace {

TEST(PostingUi, WorkerCallsArriveOnTheUiThreadInTheOrderPosted) {
    testing::UiThread ui_thread;
    testing::RecordingUi window;

    QThread* worker = QThread::create([&] {
        PostingUi ui(ui_thread.gate, window, window);
        ui.start_progress();
        for (int i = 0; i < 500; ++i) ui.add_result(QString::number(i));
        ui.set_status(QStringLiteral("готово"), StatusColor::green);
        ui.show_statistics(Statistics{3, 2, 1, 0, QStringLiteral("2025-01-02 10:11:12")});
        ui.set_single_device_info(QStringLiteral("done"), StatusColor::green);
        ui.stop_progress();
    });
    worker->start();
    // Waiting for the worker first means that every call has been posted, yet none applied, when
    // the log is checked.
    worker->wait();
    EXPECT_TRUE(window.log.isEmpty()) << "nothing is applied off the UI thread";

    ui_thread.apply_posts();
    ASSERT_EQ(window.log.size(), 500);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(window.log[i], QString::number(i));
    EXPECT_EQ(window.statuses.back().message, "готово");
    EXPECT_EQ(window.statuses.back().color, "green");
    // The counts are shown against 13, and the last sync time is cut from 2025-01-02 10:11:12 to
    // 10:11.
    EXPECT_EQ(window.stats_text,
              "БазаДанни: 3/13 | Открити: 2/13 | Назначени: 1/13 | ID: 0/13 | Посл: 10:11");
    EXPECT_EQ(window.single_device_info, "done");
    EXPECT_EQ(window.progress_starts, 1);
    EXPECT_FALSE(window.progress_running);
    delete worker;
}

TEST(PostingUi, NothingArrivesAfterTheGateCloses) {
    testing::UiThread ui_thread;
    testing::RecordingUi window;
    PostingUi ui(ui_thread.gate, window, window);

    ui.add_result(QStringLiteral("before"));
    ui_thread.apply_posts();
    ui_thread.gate->close();
    ui.add_result(QStringLiteral("after"));
    ui.set_status(QStringLiteral("after"), StatusColor::red);
    // Posts are applied once more so that a call wrongly accepted after closing would show up in
    // the window.
    ui_thread.apply_posts();

    EXPECT_EQ(window.log, QStringList{"before"});
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_FALSE(ui_thread.gate->is_open());
}

}  // namespace
}  // namespace vedrikon
