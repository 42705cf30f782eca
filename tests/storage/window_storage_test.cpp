#include <gtest/gtest.h>

#include <QCoreApplication>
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
    EXPECT_TRUE(log.endsWith(QStringLiteral("] ⚠️ Няма данни за актуализация\n")))
        << log.toStdString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
              "Статус: Актуализация на базата данни...");
}

}  // namespace
}  // namespace vedrikon
