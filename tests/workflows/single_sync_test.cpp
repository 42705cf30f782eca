/*
 * Drives the synchronisation of one chosen device from the user's click to the log, the status
 * line and the database. The call first checks the port text, then asks its questions, and only
 * after the last Yes starts a worker that sends the command and waits for an answer. An ID learned
 * for the port takes the place of the chosen one in the command, while the texts and database rows
 * stay under the chosen device. The checks read the results right after the call, so they rely on
 * the test's workers having finished by then.
 */
#include "workflows/single_sync.h"

#include "model/time_base.h"
#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

using SingleSyncTest = WorkflowTest;

// The text must equal a scanned name character for character: it is neither trimmed, nor changed
// in case, nor repaired from Cyrillic letters. The message quotes it unchanged, which is why "
// COM3" leaves two spaces after the first word. An empty text has its own message.
TEST_F(SingleSyncTest, RefusesAPortTextThatIsNotExactlyAScannedPort) {
    add_station("COM3", confirming_station(), 5);
    const std::pair<QString, const char*> cases[] = {
        {"", "Моля, изберете COM порт!"},
        {"com3", "Порт com3 не е в списъка с налични портове!\nМоля, първо сканирайте портовете."},
        {" COM3",
         "Порт  COM3 не е в списъка с налични портове!\nМоля, първо сканирайте портовете."},
        {"COM3 ",
         "Порт COM3  не е в списъка с налични портове!\nМоля, първо сканирайте портовете."},
        {"СОМ3", "Порт СОМ3 не е в списъка с налични портове!\nМоля, първо сканирайте портовете."},
        {"COM4", "Порт COM4 не е в списъка с налични портове!\nМоля, първо сканирайте портовете."},
    };
    for (const auto& [port, text] : cases) {
        ui.dialogs.clear();
        sync_single_device_ui(ctx, 5, port, workers);
        ASSERT_EQ(ui.dialogs.size(), 1u) << port.toStdString();
        EXPECT_EQ(ui.dialogs[0].kind, "warning");
        EXPECT_EQ(ui.dialogs[0].title, "Предупреждение");
        EXPECT_EQ(ui.dialogs[0].text, QString::fromUtf8(text));
    }
    // A refusal has to come before any side effect, so after all the rows no worker, log line,
    // status or port call may exist.
    EXPECT_EQ(workers.started, 0);
    EXPECT_TRUE(ui.log.isEmpty());
    EXPECT_TRUE(ui.statuses.empty());
    EXPECT_TRUE(serial.calls().isEmpty());
}

// Device 5 is chosen in each row and only the learned ID and the answers vary. A differing ID adds
// a question in front of the final one, and a No to either prevents the start. An equal ID adds no
// question, only a log line, which remains even if the final answer is No.
TEST_F(SingleSyncTest, QuestionsAnsweredFromAScript) {
    struct Case {
        const char* name;
        std::optional<int> learned;
        std::vector<bool> answers;
        int questions;
        bool match_line;
        bool started;
    };
    const Case cases[] = {
        {"mismatch declined", 7, {false}, 1, false, false},
        {"mismatch accepted, final declined", 7, {true, false}, 2, false, false},
        {"match line stays after final No", 5, {false}, 1, true, false},
        {"no learned id: only the final question", {}, {false}, 1, false, false},
        {"learned 0 counts as none", 0, {false}, 1, false, false},
        {"learned 0 counts as none, accepted", 0, {true}, 1, false, true},
        {"both accepted", 7, {true, true}, 2, false, true},
    };
    const QString final_question =
        QStringLiteral("Наистина ли искате да синхронизирате Device 5 [бл:9] на порт COM3?");
    const QString mismatch_question = QStringLiteral(
        "На порт COM3 е открито устройство с ID 7.\nВие се опитвате да синхронизирате с ID 5.\n"
        "Ще използваме реалния ID 7 за синхронизация.\n\nЖелаете ли да продължите?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the port, the learned IDs, the dialogs, the log and the
        // worker count are reset; otherwise an ID learned in one row would change the questions of
        // the next.
        serial.remove_port("COM3");
        state.available_ports.clear();
        state.shared.write([&](SharedState& s) { s.actual_device_ids.clear(); });
        add_station("COM3", confirming_station(), c.learned);
        ui.dialogs.clear();
        ui.log.clear();
        workers.started = 0;
        // Each row scripts as many answers as it expects questions, so none is left over for the
        // following row.
        for (bool answer : c.answers) ui.answer(answer);

        sync_single_device_ui(ctx, 5, "COM3", workers);

        ASSERT_EQ(static_cast<int>(ui.dialogs.size()), c.questions);
        // The ID question only about a station that was found with an ID of its own;
        // the final question always last.
        const bool asks_about_the_id = c.learned && *c.learned != 0 && *c.learned != 5;
        EXPECT_EQ(ui.dialogs.front().text, asks_about_the_id ? mismatch_question : final_question);
        if (c.questions == 2) {
            EXPECT_EQ(ui.dialogs.back().text, final_question);
        }
        EXPECT_EQ(ui.log.contains("✅ ID-тата съвпадат - 5 = 5"), c.match_line);
        EXPECT_EQ(workers.started, c.started ? 1 : 0);
    }
}

TEST_F(SingleSyncTest, SuccessIsShownWithTheLearnedIdAndTheTimeSent) {
    add_station("COM3", confirming_station(), 7);
    sync_single_device_ui(ctx, 5, "COM3", workers);  // Yes, Yes

    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[0].text,
              "На порт COM3 е открито устройство с ID 7.\nВие се опитвате да синхронизирате с "
              "ID 5.\nЩе използваме реалния ID 7 за синхронизация.\n\nЖелаете ли да продължите?");
    EXPECT_EQ(ui.statuses.front().message, "Синхронизиране на Device 5...");
    EXPECT_TRUE(logged("📌 Порт COM3 има реално ID: 7"));
    EXPECT_TRUE(logged("⚠️ Коригираме ID от 5 на 7 (реалното ID на устройството)"));

    // The trailing space in the filter keeps out the open calls, which contain "write=none".
    // Dropping the first 6 characters, "write ", leaves the command itself.
    const QString written = serial.calls().filter("write ").value(0);
    const QStringList fields = written.mid(6).trimmed().split(':');
    ASSERT_EQ(fields.size(), 4);
    // The command carries the learned 7 although 5 was chosen. Fields 1 and 3, the second of the
    // day and the timestamp, are reused below as expected values, so the test does not depend on
    // the moment it runs.
    EXPECT_EQ(fields[2], "7");
    const int success = index_of("\n✅ УСПЕШНА СИНХРОНИЗАЦИЯ НА Device 5!");
    ASSERT_GE(success, 0);
    const QString time_sent = seconds_to_time(fields[1].toInt());
    EXPECT_EQ(
        ui.log.mid(success + 1, 7),
        (QStringList{"   📍 COM порт: COM3", "   🆔 Използвано ID: 7",
                     "   🆔 Device ID от отговор: Device 7", "   ⏰ Време от деня: " + time_sent,
                     "   🗓️ UNIX timestamp (2025): " + fields[3],
                     "   📝 Команда: " + written.mid(6).trimmed(),
                     "   ℹ️ Устройството е готово за запис на карти"}));
    EXPECT_EQ(ui.single_device_info, "Device 5: Успешно синхронизиран\nВреме: " + time_sent);
    EXPECT_EQ(ui.single_device_color, "green");
    // The log row is filed under device 5, the one chosen; the ID 7 that was really used is kept
    // in that device's own record.
    EXPECT_EQ(sync_log_rows(),
              QStringList{QStringLiteral("5|SUCCESS|%1|%2|COM3|NULL").arg(fields[1], fields[3])});
    EXPECT_EQ(rows("SELECT actual_device_id FROM devices WHERE device_id = 5"),
              (std::vector<QStringList>{{"7"}}));
    EXPECT_EQ(ui.last_status()->message, "Device 5 успешно синхронизиран");
    EXPECT_EQ(ui.last_status()->color, "green");
    EXPECT_EQ(ui.progress_starts, 1);
    EXPECT_FALSE(ui.progress_running);
}

// An ID of 0 learned for the port names no station: nothing is asked about it and no
// match is claimed, while the worker sends that ID and says it corrected the one chosen.
TEST_F(SingleSyncTest, ALearnedIdOfZeroIsNotAskedAboutButIsSent) {
    add_station("COM3", confirming_station(), 0);
    sync_single_device_ui(ctx, 5, "COM3", workers);  // Yes

    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].text,
              "Наистина ли искате да синхронизирате Device 5 [бл:9] на порт COM3?");
    // The filter returns the matching lines, so a size of zero means that no match was claimed.
    EXPECT_FALSE(ui.log.filter("ID-тата съвпадат").size());
    EXPECT_TRUE(logged("📌 Порт COM3 има реално ID: 0"));
    EXPECT_TRUE(logged("⚠️ Коригираме ID от 5 на 0 (реалното ID на устройството)"));
    const QStringList fields = serial.calls().filter("write ").value(0).mid(6).split(':');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[2], "0");
}

// No ID was learned here, so the chosen 13 is sent and only the final question is asked. The
// station never answers, and the command is written three times before the worker gives up.
TEST_F(SingleSyncTest, FailureAfterEveryAttempt) {
    add_station("COM3", silent_station());
    sync_single_device_ui(ctx, 13, "COM3", workers);
    EXPECT_EQ(serial.calls().filter("write ").size(), 3);
    const int failure = index_of("\n❌ ГРЕШКА ПРИ СИНХРОНИЗАЦИЯ НА Старт (13)");
    ASSERT_GE(failure, 0);
    // Taking the rest of the log without a length shows that these two lines are its last, and
    // that only the error of the third attempt is reported.
    EXPECT_EQ(ui.log.mid(failure + 1),
              (QStringList{"   📍 COM порт: COM3",
                           "   ❌ Грешка: Няма отговор от устройството (опит 3)"}));
    EXPECT_EQ(ui.single_device_info, "Старт (13): Грешка при синхронизация");
    EXPECT_EQ(ui.single_device_color, "red");
    // Three attempts leave a single row, since the outcome is recorded once for the whole
    // synchronisation.
    ASSERT_EQ(sync_log_rows().size(), 1);
    EXPECT_TRUE(sync_log_rows()[0].startsWith("13|ERROR|"));
    EXPECT_EQ(ui.last_status()->message, "Старт (13) неуспешна синхронизация");
    EXPECT_EQ(ui.last_status()->color, "red");
    EXPECT_FALSE(ui.progress_running);
}

}  // namespace
}  // namespace vedrikon::testing
