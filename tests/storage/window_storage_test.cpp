#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/vedrikon_real_time.h"
#include "storage/storage_folder.h"
#include "support/fixed_clock_state.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(VEDRIKON_TEST_FIXTURES "/storage/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(WindowStorage, AFirstStartInAnEmptyFolderCreatesBothFilesAndFillsTheStatistics) {
    testing::StorageFolder folder;
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("✅ Всички устройства са създадени в базата данни\n✅ Базата данни е "
                       "инициализирана\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(testing::StorageFolder::read_text(QStringLiteral("data/config.json")),
              fixture("first_start_config.json"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("data/rfid_database.db")).isFile());
    auto* stats = window.findChild<QLabel*>(QStringLiteral("stats_label"));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->text(),
              "БазаДанни: 13/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | Посл: Никога");

    // "💾 Актуал.БД" without assignments: the refresh's own lines and a blue status.
    auto* button = window.findChild<QPushButton*>(QStringLiteral("update_database"));
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::processEvents();
    const QString log =
        window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("📊 АКТУАЛИЗАЦИЯ НА БАЗАТА ДАННИ")));
    EXPECT_TRUE(log.endsWith(
        QStringLiteral("] ⚠️ Няма данни за актуализация\n")))
        << log.toStdString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
              "Статус: Актуализация на базата данни...");
}

// A stored rate no adapter offers is said in the results log at start, after the
// greeting, and the program runs at 9600.
TEST(WindowStorage, AStoredBaudRateNoAdapterOffersIsSaidInTheLogAndNotUsed) {
    testing::StorageFolder folder;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    QFile config(QStringLiteral("data/config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"base_year": 2025, "baud_rate": 4294977296})");
    config.close();
    testing::ScriptedSerial serial;
    testing::VirtualTime time;
    testing::FixedClockState clock_state;
    ::testing::internal::CaptureStdout();
    VedrikonRealTime window(serial, time, clock_state);
    ::testing::internal::GetCapturedStdout();
    QCoreApplication::processEvents();

    const QString log =
        window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"))->toPlainText();
    const QString line = QStringLiteral(
        "] ⚠️ baud_rate в конфигурацията (4294977296) не е цяло число между 110 и 4000000; "
        "използва се 9600\n");
    EXPECT_TRUE(log.endsWith(line)) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("baud_rate")), 1);
    EXPECT_EQ(window.controller().state().baud_rate(), 9600);
}

}  // namespace
}  // namespace vedrikon
