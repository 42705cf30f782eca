/*
 * Runs the operator's actions on the station-to-port map and checks what each leaves behind: the
 * map itself, the learned IDs' effect on it, the log, dialogs, status line and saved
 * configuration. A test puts stations, assignments and learned IDs into the fixture's shared
 * state, queues the answers to yes/no questions, calls one workflow function through ctx and then
 * reads the recording ui. Answers must be queued before the call that asks, and a question with no
 * answer left is taken as Yes. The expected maps are in insertion order, so they also fix where a
 * replaced entry ends up.
 */
#include "workflows/assignments.h"

#include "support/shared_snapshot.h"
#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

using AssignmentsTest = WorkflowTest;

// The mark before each line compares the assigned station with the ID learned on its port: 15 on
// COM1 matches and gets ✓, 7 on COM2 where 9 was learned gets ⚠️, and 13 on COM3, with nothing
// learned, gets ? and "ID:?". Assigning in the order 15, 7, 13 shows that the text follows the
// route and not the order of entry.
TEST_F(AssignmentsTest, BoxShowsEveryAssignedStationInRouteOrder) {
    EXPECT_EQ(assignments_display_text(state), QStringLiteral("⚠️ Няма зададени назначения"));

    state.shared.write([&](SharedState& s) {
        s.actual_device_ids.set("COM1", 15);
        s.actual_device_ids.set("COM2", 9);
    });
    assign(15, "COM1");  // stations beyond the first eight of the route are shown too
    assign(7, "COM2");
    assign(13, "COM3");
    update_assignments_display(ctx);
    EXPECT_EQ(ui.assignments_text, QStringLiteral("? Старт (13) → COM3 (ID:?)\n"
                                                  "⚠️ Device 7 → COM2 (ID:9)\n"
                                                  "✓ Финал (15) → COM1 (ID:15)\n"));
}

// Four ports are scanned but only two stations end up assigned: 11 is not in the roster, and COM1
// and COM4 both report 5. Each of those two ports still gets its own ✅ line, while the total
// counts distinct stations, hence 2.
TEST_F(AssignmentsTest, DistributionUsesScannedPortsAndRosterIds) {
    for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) add_station(port, silent_station());
    state.shared.write([&](SharedState& s) {
        s.actual_device_ids.set("COM9", 3);  // not in the last scan: no line, no assignment
        s.actual_device_ids.set("COM1", 5);
        s.actual_device_ids.set("COM2", 11);
        s.actual_device_ids.set("COM3", 14);
        s.actual_device_ids.set("COM4", 5);  // same station again: the later port wins
    });
    assign(1, "COM7");  // replaced by the distribution

    distribute_devices(ctx);

    // Station 5 comes first because COM1 entered it before 14 was reached; the later COM4 replaces
    // its port but not its place.
    EXPECT_EQ(assignments_snapshot_for_test(),
              (std::vector<std::pair<int, QString>>{{5, "COM4"}, {14, "COM3"}}));
    const QStringList expected_tail{
        QString(),
        QStringLiteral("📌 ИЗПОЛЗВАНЕ НА РЕАЛНИТЕ ID-ТА НА УСТРОЙСТВАТА:"),
        QStringLiteral("   ✅ Device 5 → COM1 [бл:9] (ID:5)"),
        QStringLiteral("   ⚠️ Непознат ID 11 на порт COM2"),
        QStringLiteral("   ✅ МФ14 → COM3 [бл:21] (ID:14)"),
        QStringLiteral("   ✅ Device 5 → COM4 [бл:9] (ID:5)"),
        QStringLiteral("\n✅ Разпределени устройства според реалните им ID-та: 2"),
        // Every station of the course left without a port is named: none of them will be
        // sent the time.
        QStringLiteral("⚠️ Без порт (няма да получат време): Старт (13), Device 1, Device 2, "
                       "Device 3, Device 4, Device 6, Device 7, Device 8, Device 9, "
                       "Device 10, Финал (15)"),
    };
    // Only the end of the log is compared whole; the numbered port list printed earlier is checked
    // by the next line.
    EXPECT_EQ(ui.log.mid(ui.log.size() - expected_tail.size()), expected_tail);
    EXPECT_TRUE(logged(QStringLiteral("   1. COM1 (ID:5)")));
    // Stops the test here when no status was set, as the lines below dereference it.
    ASSERT_TRUE(ui.last_status());
    EXPECT_EQ(ui.last_status()->message, QStringLiteral("Разпределени 2 устройства"));
    EXPECT_EQ(ui.last_status()->color, QStringLiteral("green"));
    EXPECT_EQ(ui.progress_starts, 1);
    EXPECT_FALSE(ui.progress_running);
    EXPECT_TRUE(ui.assignments_text.contains(QStringLiteral("МФ14 → COM3")));
}

// Without ports the call ends at a warning and logs nothing. With a port but no learned IDs it
// logs a hint and leaves the map alone, so the count of 1 in the status is the assignment made by
// hand.
TEST_F(AssignmentsTest, DistributionRefusesWithoutPortsAndKeepsHandMadeOnesWithoutIds) {
    distribute_devices(ctx);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, QStringLiteral("warning"));
    EXPECT_TRUE(ui.log.isEmpty());

    add_station("COM1", silent_station());
    assign(7, "COM1");
    distribute_devices(ctx);
    EXPECT_TRUE(logged(QStringLiteral(
        "⚠️ Няма открити реални ID-та. Моля, първо използвайте 'Автоматично разпознаване'!")));
    EXPECT_EQ(ui.last_status()->message, QStringLiteral("Разпределени 1 устройства"));
    EXPECT_EQ(*shared_snapshot(state).device_assignments.get(7), QStringLiteral("COM1"));
}

// The number may stand alone, between spaces or before a bracketed name, but must be whole: "7x"
// and "1.5" give nothing. "11" is a valid number and still gives nothing, because no station has
// that ID.
TEST_F(AssignmentsTest, DeviceTextIsReadAsTheDropDownWritesIt) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"13 (Старт)", 13}, {"14 (МФ14)", 14},  {"7", 7},    {" 7 ", 7},
        {"abc", {}},        {"", {}},           {"11", {}},  {"7x", {}},
        {"(Старт)", {}},    {"15 (Финал)", 15}, {"1.5", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_device_text(QString::fromUtf8(text)), expected) << text;
    }
}

// Each case: what is chosen, what the map and the learned IDs hold, the scripted answers,
// and what follows.
TEST_F(AssignmentsTest, ManualAssignmentQuestionsAndRefusals) {
    struct Case {
        const char* name;
        QString device_text;
        QString port;
        std::vector<std::pair<int, QString>> before;
        // The ID learned on the row's port; without a value nothing is learned. A learned 0 counts
        // as no ID: it raises no question and is left out of the log line.
        std::optional<int> learned_on_port;
        std::vector<bool> answers;
        QStringList dialog_kinds;
        // Compared only when log_line is set; a refused or declined row must leave the map equal
        // to before.
        std::vector<std::pair<int, QString>> after;
        QString log_line;  // empty: nothing logged
    };
    const QString COM3 = QStringLiteral("COM3");
    const std::vector<Case> cases{
        {"empty port", "5", "", {}, {}, {}, {"warning"}, {}, ""},
        {"blank port", "5", "  ", {}, {}, {}, {"warning"}, {}, ""},
        {"device not a number", "abc", COM3, {}, {}, {}, {"error"}, {}, ""},
        {"plain",
         "13 (Старт)",
         COM3,
         {},
         {},
         {},
         {},
         {{13, COM3}},
         "✅ Ръчно зададено: Старт (13) [бл:20] → COM3"},
        {"typed lower case kept as typed",
         "5",
         "com3",
         {},
         {},
         {},
         {},
         {{5, "com3"}},
         "✅ Ръчно зададено: Device 5 [бл:9] → com3"},
        {"mismatch declined", "5", COM3, {}, 7, {false}, {"yes_no"}, {}, ""},
        {"mismatch accepted",
         "5",
         COM3,
         {},
         7,
         {true},
         {"yes_no"},
         {{5, COM3}},
         "✅ Ръчно зададено: Device 5 [бл:9] → COM3 (ID:7)"},
        {"learned 0 asks nothing",
         "5",
         COM3,
         {},
         0,
         {},
         {},
         {{5, COM3}},
         "✅ Ръчно зададено: Device 5 [бл:9] → COM3"},
        {"overwrite declined", "2", COM3, {{1, COM3}}, {}, {false}, {"yes_no"}, {{1, COM3}}, ""},
        {"overwrite moves the port",
         "2",
         COM3,
         {{1, COM3}, {4, "COM4"}},
         {},
         {true},
         {"yes_no"},
         {{4, "COM4"}, {2, COM3}},
         "✅ Ръчно зададено: Device 2 [бл:5] → COM3"},
        {"reassigning itself asks nothing",
         "1",
         COM3,
         {{1, "COM4"}, {2, "COM5"}},
         {},
         {},
         {},
         {{1, COM3}, {2, "COM5"}},
         "✅ Ръчно зададено: Device 1 [бл:4] → COM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.shared.write([&](SharedState& s) { s.device_assignments.clear(); });
        for (const auto& [id, port] : c.before) assign(id, port);
        // IDs learned in one row would otherwise reach the next: the 7 on COM3 from "mismatch
        // declined" would raise a question in rows that expect none.
        state.shared.write([&](SharedState& s) { s.actual_device_ids.clear(); });
        if (c.learned_on_port)
            state.shared.write(
                [&](SharedState& s) { s.actual_device_ids.set(c.port, *c.learned_on_port); });
        // Emptied after the setup and just before the call, so the checks see only what this row's
        // call produced.
        ui.log.clear();
        ui.dialogs.clear();
        ui.statuses.clear();
        for (bool answer : c.answers) ui.answer(answer);

        set_manual_assignment(ctx, c.device_text, c.port);

        QStringList kinds;
        for (const auto& d : ui.dialogs) kinds << d.kind;
        // Comparing the kinds also catches an unexpected question, which would otherwise be
        // accepted silently by the default Yes.
        EXPECT_EQ(kinds, c.dialog_kinds);
        const auto expected_after = c.log_line.isEmpty() ? c.before : c.after;
        EXPECT_EQ(assignments_snapshot_for_test(), expected_after);
        if (c.log_line.isEmpty()) {
            EXPECT_TRUE(ui.log.isEmpty());
            EXPECT_TRUE(ui.statuses.empty());
        } else {
            // The whole log is compared, so a successful assignment writes exactly one line and no
            // warning about saving.
            EXPECT_EQ(ui.log, QStringList{c.log_line});
            EXPECT_EQ(ui.last_status()->color, QStringLiteral("green"));
        }
    }
}

TEST_F(AssignmentsTest, OverwriteQuestionNamesTheOtherStation) {
    assign(1, "COM3");
    ui.answer(false);
    set_manual_assignment(ctx, "2", "COM3");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].title, QStringLiteral("Предупреждение"));
    EXPECT_EQ(
        ui.dialogs[0].text,
        QStringLiteral("Порт COM3 вече е зададен на Device 1.\nЖелаете ли да го презапишете?"));
}

TEST_F(AssignmentsTest, ClearingAsksFirst) {
    assign(1, "COM3");
    ui.answer(false);
    clear_all_assignments(ctx);
    EXPECT_EQ(assignment_count_for_test(), 1);
    EXPECT_TRUE(ui.log.isEmpty());

    // The same call again with nothing queued, so the first refusal has not blocked a later
    // clearing.
    clear_all_assignments(ctx);  // script ran out: Yes
    EXPECT_EQ(assignment_count_for_test(), 0);
    EXPECT_EQ(ui.log, QStringList{QStringLiteral("🗑️ Всички назначения са изчистени")});
    EXPECT_EQ(ui.assignments_text, QStringLiteral("⚠️ Няма зададени назначения"));
    EXPECT_EQ(ui.last_status()->message, QStringLiteral("Назначенията са изчистени"));
    EXPECT_EQ(ui.last_status()->color, QStringLiteral("orange"));
}

// Clearing writes both halves of the map to the file: the assignments and the port mapping
// derived from them. A mapping left in the file would name stations for ports at the next
// start that the operator has just cleared.
TEST_F(AssignmentsTest, ClearingEmptiesBothTheAssignmentsAndThePortMappingInTheFile) {
    // Reads the file anew at each call, so every check sees what is on disk at that moment. EXPECT
    // is used because a fatal ASSERT cannot return from a lambda that yields a value.
    const auto saved = [] {
        QFile file(QStringLiteral("data/config.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ordered_json::parse(file.readAll().toStdString());
    };
    add_station("COM3", silent_station());
    add_station("COM4", silent_station());
    set_manual_assignment(ctx, "13", "COM3");
    set_manual_assignment(ctx, "1", "COM4");
    // Proves the mapping reached the file first; otherwise the check for an empty one below could
    // pass without anything having been cleared.
    ASSERT_EQ(saved()["port_device_mapping"], (ordered_json{{"COM3", 13}, {"COM4", 1}}));

    ui.answer(true);
    clear_all_assignments(ctx);
    // An empty object is required: a missing key would read as null and fail the comparison.
    EXPECT_EQ(saved()["device_assignments"], ordered_json::object());
    EXPECT_EQ(saved()["port_device_mapping"], ordered_json::object());
}

// A change of the map that cannot be written says so among its own lines: it holds until the
// program closes, not at the next start.
TEST_F(AssignmentsTest, AMapThatCannotBeSavedIsSaidInTheLog) {
    // A folder standing where the file belongs makes the write fail whatever the user's
    // permissions are.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/config.json/in_the_way")));
    add_station("COM3", silent_station());
    set_manual_assignment(ctx, "13", "COM3");
    ui.answer(true);
    clear_all_assignments(ctx);
    const QString failure = QStringLiteral(
        "⚠️ Конфигурацията не можа да бъде записана в "
        "data/config.json: ");
    // Two actions, each with its own line followed by the failure. The size is asserted first
    // because the lines below index the log.
    ASSERT_EQ(ui.log.size(), 4) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(ui.log[0].startsWith(QStringLiteral("✅ Ръчно зададено: ")));
    EXPECT_TRUE(ui.log[1].startsWith(failure)) << ui.log[1].toStdString();
    // The system's reason stands between the fixed start and end of the message, so only those two
    // are compared.
    EXPECT_TRUE(
        ui.log[1].endsWith(QStringLiteral("; промените важат само до затварянето на "
                                          "програмата.")));
    EXPECT_EQ(ui.log[2], QStringLiteral("🗑️ Всички назначения са изчистени"));
    EXPECT_TRUE(ui.log[3].startsWith(failure)) << ui.log[3].toStdString();
}

}  // namespace
}  // namespace vedrikon::testing
