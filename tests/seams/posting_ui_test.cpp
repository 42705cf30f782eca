#include "seams/posting_ui.h"

#include "support/recording_ui.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

namespace vedrikon {
namespace {

TEST(PostingUi, WorkerCallsArriveOnTheUiThreadInTheOrderPosted) {
    QObject receiver;
    testing::RecordingUi window;
    auto gate = std::make_shared<UiGate>(&receiver);

    QThread* worker = QThread::create([&] {
        PostingUi ui(gate, window, window);
        ui.start_progress();
        for (int i = 0; i < 500; ++i) ui.add_result(QString::number(i));
        ui.set_status(QStringLiteral("готово"), StatusColor::green);
        ui.show_statistics(Statistics{3, 2, 1, 0, QStringLiteral("2025-01-02 10:11:12")});
        ui.stop_progress();
    });
    worker->start();
    worker->wait();
    EXPECT_TRUE(window.log.isEmpty()) << "nothing is applied off the UI thread";

    QCoreApplication::processEvents();
    ASSERT_EQ(window.log.size(), 500);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(window.log[i], QString::number(i));
    EXPECT_EQ(window.statuses.back().message, "готово");
    EXPECT_EQ(window.statuses.back().color, "green");
    EXPECT_EQ(window.stats_text,
              "БазаДанни: 3/13 | Открити: 2/13 | Назначени: 1/13 | ID: 0/13 | Посл: 10:11");
    EXPECT_EQ(window.progress_starts, 1);
    EXPECT_FALSE(window.progress_running);
    delete worker;
}

TEST(PostingUi, NothingArrivesAfterTheGateCloses) {
    QObject receiver;
    testing::RecordingUi window;
    auto gate = std::make_shared<UiGate>(&receiver);
    PostingUi ui(gate, window, window);

    ui.add_result(QStringLiteral("before"));
    QCoreApplication::processEvents();
    gate->close();
    ui.add_result(QStringLiteral("after"));
    ui.set_status(QStringLiteral("after"), StatusColor::red);
    QCoreApplication::processEvents();

    EXPECT_EQ(window.log, QStringList{"before"});
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_FALSE(gate->is_open());
}

}  // namespace
}  // namespace vedrikon
