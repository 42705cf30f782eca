/*
 * Drives the settings dialog through its real widgets and checks what a user sees and what reaches
 * the application state. Each dialog test starts from a seeded AppState, opens the dialog over it,
 * types into the fields, clicks buttons by object name, then reads back the state, the count of
 * save calls and the message boxes noted by RecordingUi. Refusals and cancellations are proved by
 * comparing a snapshot taken before the dialog opened with the state afterwards. The last tests
 * skip the dialog and call the field check and the whole number parser directly, where limits and
 * odd spellings are cheaper to cover.
 */
#include "dialogs/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "support/recording_ui.h"
#include "support/shared_snapshot.h"
#include "support/virtual_time.h"
#include "workflows/settings_update.h"

namespace vedrikon {
namespace {

using testing::RecordingUi;
using testing::shared_snapshot;

// GoogleTest builds a new fixture for each test, so state, the save count and recorded dialogs
// never leak between tests. Inside one test they do persist, so a test that loops must clear or
// close what the previous pass left behind.
class SettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state.shared.write([](SharedState& s) {
            s.config.replace(ordered_json::parse(R"({
                "baud_rate": 9600, "timeout": 5, "retry_count": 5, "base_year": 2025,
                "actual_device_ids": {"COM3": 13},
                "port_device_mapping": {"COM3": 13}
            })"));
            // Deliberately unlike the configured retry_count of 5. The difference shows which of
            // the two a test is looking at: the field opens with 5, Save moves retries() from 3 to
            // 5, and clearing the IDs must leave it at 3.
            s.max_retries = 3;
        });
        state.set_time_base(*TimeBase::for_year(2025, time));
        // Eight entries, more than the five the box lists, and not sorted by port or by ID, so the
        // expected text also pins the order in which they were set. The IDs cover each label form
        // the tests expect: 13 and 15 have names, 14 is МФ14, 11 is a bare ID, and 1 is a Device.
        const std::pair<const char*, int> ids[] = {{"COM3", 13}, {"COM7", 11}, {"COM4", 1},
                                                   {"COM5", 14}, {"COM6", 15}, {"COM8", 2},
                                                   {"COM9", 3},  {"COM10", 4}};
        // The stored configuration lists only COM3, so a box showing five entries must have taken
        // them from this live map and not from the JSON.
        state.shared.write([&](SharedState& s) {
            for (const auto& [port, id] : ids) s.actual_device_ids.set(port, id);
        });
    }
    // Opening again destroys the dialog opened before, so a reference returned by an earlier call
    // must not be used after a later one. The save callback reads save_succeeds when it is called,
    // not when the dialog is built.
    SettingsDialog& open_dialog() {
        dialog = std::make_unique<SettingsDialog>(state, ui, time, [this] {
            ++saves;
            return save_succeeds;
        });
        // Shown without its own event loop, although it is modal: exec() would block here and the
        // test could never reach its clicks.
        dialog->show();
        return *dialog;
    }
    // The ASSERT returns only from this helper, so after a wrong button name the test is marked
    // failed but carries on. QPushButton::click() emits its signal before returning, which is why
    // callers can check the outcome on the next line.
    void click(const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // Everything Save may change, for comparing before and after.
    struct Snapshot {
        ordered_json config;
        int max_retries;
        TimeBase base;
        std::size_t ids;
    };
    Snapshot snapshot() const {
        return {shared_snapshot(state).config.json(), shared_snapshot(state).max_retries,
                state.current_time_base(), shared_snapshot(state).actual_device_ids.size()};
    }
    // Uses EXPECT throughout so that one run reports each value that changed, not just the first.
    // The time base is compared by both year and UNIX start, since either could move without the
    // configuration changing.
    void expect_unchanged(const Snapshot& before) const {
        EXPECT_EQ(shared_snapshot(state).config.json(), before.config);
        EXPECT_EQ(shared_snapshot(state).max_retries, before.max_retries);
        EXPECT_EQ(state.current_time_base().base_year, before.base.base_year);
        EXPECT_EQ(state.current_time_base().base_unix_time, before.base.base_unix_time);
        EXPECT_EQ(shared_snapshot(state).actual_device_ids.size(), before.ids);
    }

    AppState state;
    RecordingUi ui;
    testing::VirtualTime time;
    int saves = 0;
    bool save_succeeds = true;
    // Declared last so that it is destroyed first, while the state, the recorder and the counters
    // its save callback reaches through the captured fixture still exist.
    std::unique_ptr<SettingsDialog> dialog;
};

TEST_F(SettingsDialogTest, OpensWithConfiguredValuesAndFirstFiveIds) {
    SettingsDialog& d = open_dialog();
    const SettingsFields fields = d.fields();
    EXPECT_EQ(fields.baud_rate, "9600");
    EXPECT_EQ(fields.timeout, "5");
    EXPECT_EQ(fields.retry_count, "5");
    EXPECT_EQ(fields.base_year, "2025");
    EXPECT_EQ(d.stored_ids_shown(),
              "COM3 → Старт (13)\nCOM7 → ID:11\nCOM4 → Device 1\nCOM5 → МФ14\nCOM6 → Финал (15)");
    EXPECT_EQ(d.windowTitle(), "⚙️ Настройки");
    EXPECT_EQ(d.size(), QSize(450, 450));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(d.isModal());
}

// The box is five lines tall: five IDs fill it without a scroll bar, the fifth line whole,
// whether five are stored or more (of which it lists the first five).
TEST_F(SettingsDialogTest, FiveStoredIdsFitTheBoxWithoutAScrollBar) {
    // Eight must come before five: the passes share one state and the body only removes entries.
    for (const std::size_t stored : {std::size_t{8}, std::size_t{5}}) {
        SCOPED_TRACE(stored);
        state.shared.write([&](SharedState& s) {
            for (const char* port : {"COM8", "COM9", "COM10"}) {
                // With a target of 8 nothing is erased. With 5 the size is 8, 7 and then 6 at the
                // three checks, so all three ports go. They are the last ones set, which keeps
                // COM6 as the fifth line in both passes.
                if (s.actual_device_ids.size() > stored) s.actual_device_ids.erase(port);
            }
        });
        ASSERT_EQ(shared_snapshot(state).actual_device_ids.size(), stored);
        SettingsDialog& d = open_dialog();
        // Lets pending show and layout events run, so that the geometry read below is that of the
        // laid out window.
        QCoreApplication::processEvents();
        auto* box = d.findChild<QPlainTextEdit*>("ids_text");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->verticalScrollBar()->isVisible());
        EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
        // A hidden bar alone proves little, as a scroll bar policy could hide it while text still
        // overflows. A maximum of 0 means there is nothing to scroll to.
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << "the box can still be scrolled";
        // Block numbers start at 0, so 4 is the fifth line.
        QTextCursor fifth(box->document()->findBlockByNumber(4));
        fifth.movePosition(QTextCursor::EndOfBlock);
        EXPECT_EQ(fifth.block().text(), "COM6 → Финал (15)");
        // Both rectangles are in viewport coordinates, and contains() demands the whole cursor
        // rectangle, so a fifth line cut off at the bottom fails.
        EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect(fifth)));
        d.reject();
    }
}

// A port name from the configuration file holding a line break and a forged entry shows
// as one line of the box.
TEST_F(SettingsDialogTest, AStoredPortNameCannotShowAsTwoLines) {
    state.shared.write([&](SharedState& s) {
        s.actual_device_ids.clear();
        // Two kinds of break are tried: a newline and the Unicode line separator. The forged arrow
        // and label stay as plain text, and the entry's real label, Device 1 for ID 1, still comes
        // last.
        s.actual_device_ids.set(QStringLiteral("COM3\nCOM9 → Старт (13)\u2028"), 1);
    });
    SettingsDialog& d = open_dialog();
    EXPECT_EQ(d.stored_ids_shown(), "COM3\\nCOM9 → Старт (13)\\u2028 → Device 1");
}

TEST_F(SettingsDialogTest, FallbacksWhenConfigLacksTheKeys) {
    // Replaces the whole configuration with an empty object, so the retry field can no longer show
    // the configured 5 and is expected to show 3.
    state.shared.write([&](SharedState& s) { s.config.replace(ordered_json::object()); });
    state.shared.write([&](SharedState& s) { s.actual_device_ids.clear(); });
    SettingsDialog& d = open_dialog();
    EXPECT_EQ(d.fields().baud_rate, "9600");
    EXPECT_EQ(d.fields().timeout, "5");
    EXPECT_EQ(d.fields().retry_count, "3");
    EXPECT_EQ(d.stored_ids_shown(), "");
}

TEST_F(SettingsDialogTest, SaveAppliesWritesClosesThenConfirms) {
    SettingsDialog& d = open_dialog();
    // The spaces and the plus sign are accepted on input but must not be stored: the configuration
    // is compared with plain integers below.
    d.set_fields({" 250000 ", "+7", "5", "2027"});
    click("save_settings");
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(shared_snapshot(state).config.json()["baud_rate"], 250000);
    EXPECT_EQ(shared_snapshot(state).config.json()["timeout"], 7);
    EXPECT_EQ(shared_snapshot(state).config.json()["retry_count"], 5);
    EXPECT_EQ(shared_snapshot(state).config.json()["base_year"], 2027);
    EXPECT_EQ(state.retries(), 5);
    EXPECT_EQ(state.baud_rate(), 250000);
    EXPECT_EQ(state.current_time_base().base_year, 2027);
    // The expected start is computed from the same virtual clock the dialog was given, so the
    // comparison does not depend on the machine's date.
    EXPECT_EQ(state.current_time_base().base_unix_time,
              TimeBase::for_year(2027, time)->base_unix_time);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "info");
    EXPECT_EQ(ui.dialogs[0].title, "Настройки");
    EXPECT_EQ(ui.dialogs[0].text, "Настройките са запазени успешно!");
}

TEST_F(SettingsDialogTest, SaveUnchangedRewritesTheFile) {
    open_dialog();
    click("save_settings");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(state.retries(), 5);  // the stored count takes effect with Save
    EXPECT_EQ(ui.dialogs.back().text, "Настройките са запазени успешно!");
}

// A failed write still closes the dialog. The single recorded box must be the error naming the
// file, which also rules out a success message following it.
TEST_F(SettingsDialogTest, FailedWriteIsReportedNotConfirmed) {
    save_succeeds = false;
    SettingsDialog& d = open_dialog();
    click("save_settings");
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "error");
    EXPECT_TRUE(ui.dialogs[0].text.contains("data/config.json"));
}

TEST_F(SettingsDialogTest, CancelAndCloseButtonApplyNothing) {
    for (const bool use_close_button : {false, true}) {
        SCOPED_TRACE(use_close_button);
        // Taken before opening, so a change made merely by showing the dialog would be caught too.
        const Snapshot before = snapshot();
        SettingsDialog& d = open_dialog();
        d.set_fields({"115200", "9", "1", "2030"});
        if (use_close_button) {
            d.close();
        } else {
            click("cancel_settings");
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(ui.dialogs.empty());
        expect_unchanged(before);
        // Opening again shows the old values.
        EXPECT_EQ(open_dialog().fields().baud_rate, "9600");
    }
}

TEST_F(SettingsDialogTest, InvalidFieldKeepsTheDialogOpenAndAppliesNothing) {
    // Rows that fail in a later field carry a valid new rate of 19200, so a dialog that applied
    // fields one by one would be caught with 9600 already replaced. 4294977296 is 2^32 + 10000:
    // cut to 32 bits it would become 10000, a rate within the limits, so it must be refused before
    // any narrowing.
    const struct {
        SettingsFields fields;
        const char* label;
    } cases[] = {
        {{"abc", "5", "3", "2025"}, "Baud Rate:"},
        {{"9600.0", "5", "3", "2025"}, "Baud Rate:"},
        {{"99999999999", "5", "3", "2025"}, "Baud Rate:"},
        {{"0", "5", "3", "2025"}, "Baud Rate:"},
        {{"-9600", "5", "3", "2025"}, "Baud Rate:"},
        {{"4294977296", "5", "3", "2025"}, "Baud Rate:"},
        {{"19200", "", "3", "2025"}, "Timeout (секунди):"},
        {{"19200", "5", "два", "2025"}, "Брой повторни опити:"},
        {{"19200", "5", "0", "2025"}, "Брой повторни опити:"},
        {{"19200", "5", "-2", "2025"}, "Брой повторни опити:"},
        {{"19200", "5", "3", "2025г"}, "Базова година за UNIX:"},
        {{"19200", "5", "3", "0"}, "Базова година за UNIX:"},
        {{"19200", "5", "3", "123456"}, "Базова година за UNIX:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Recorded boxes accumulate over the passes, and the count of one below is meant for this
        // case alone.
        ui.dialogs.clear();
        const Snapshot before = snapshot();
        SettingsDialog& d = open_dialog();
        d.set_fields(c.fields);
        click("save_settings");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(saves, 0);
        ASSERT_EQ(ui.dialogs.size(), 1u);
        EXPECT_EQ(ui.dialogs[0].kind, "error");
        EXPECT_EQ(ui.dialogs[0].title, "Грешка");
        EXPECT_TRUE(ui.dialogs[0].text.contains(QString::fromUtf8(c.label)))
            << ui.dialogs[0].text.toStdString();
        expect_unchanged(before);
        d.reject();
    }
}

TEST_F(SettingsDialogTest, ClearingAnsweredNoChangesNothing) {
    const Snapshot before = snapshot();
    SettingsDialog& d = open_dialog();
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is being handled.
    ui.answer(false);
    click("clear_actual_ids");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(saves, 0);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].kind, "yes_no");
    EXPECT_EQ(ui.dialogs[0].title, "Потвърждение");
    EXPECT_EQ(ui.dialogs[0].text, "Наистина ли искате да изчистите запаметените ID-та?");
    expect_unchanged(before);
    d.reject();
}

TEST_F(SettingsDialogTest, ClearingAnsweredYesEmptiesOnlyTheIds) {
    SettingsDialog& d = open_dialog();
    // Values typed but not saved, each different from the stored one, so the checks below can tell
    // whether clearing applied them by mistake.
    d.set_fields({"115200", "9", "1", "2030"});
    ui.answer(true);
    click("clear_actual_ids");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(shared_snapshot(state).actual_device_ids.empty());
    // The key stays in the configuration with an empty object, and the separate
    // port_device_mapping keeps its entry.
    EXPECT_EQ(shared_snapshot(state).config.json()["actual_device_ids"], ordered_json::object());
    EXPECT_EQ(shared_snapshot(state).config.json()["port_device_mapping"],
              ordered_json::parse(R"({"COM3": 13})"));
    // The typed values were discarded.
    EXPECT_EQ(shared_snapshot(state).config.json()["baud_rate"], 9600);
    EXPECT_EQ(state.retries(), 3);
    EXPECT_EQ(state.current_time_base().base_year, 2025);
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[1].kind, "info");
    EXPECT_EQ(ui.dialogs[1].title, "Информация");
    EXPECT_EQ(ui.dialogs[1].text, "ID-тата са изчистени");
}

TEST_F(SettingsDialogTest, FieldsAcceptAnyTypedTextAndArrowsStepWithinRange) {
    SettingsDialog& d = open_dialog();
    auto* retry = d.findChild<QAbstractSpinBox*>("retry_count");
    ASSERT_NE(retry, nullptr);
    // The field opens at 5, so ten steps up leaving it at 5 shows that the arrows stop at the top
    // of the range.
    retry->stepBy(10);
    EXPECT_EQ(d.fields().retry_count, "5");
    retry->stepBy(-1);
    EXPECT_EQ(d.fields().retry_count, "4");
    d.set_fields({"9600", "5", "не е число", "2025"});
    EXPECT_EQ(d.fields().retry_count, "не е число");
    // Stepping from text that is not a number must still give a usable value: one step up lands on
    // 1.
    retry->stepBy(1);
    EXPECT_EQ(d.fields().retry_count, "1");
}

// The baud rate field takes only the rates real adapters offer; a number beyond them is
// named as out of range, not as something other than a number.
TEST(BaudRateField, OnlyRatesRealAdaptersOfferAreTaken) {
    const testing::VirtualTime clock;
    const QString out_of_range = QStringLiteral(
        "Невалидна стойност в полето „Baud Rate:“: скоростта трябва да е цяло число между 110 "
        "и 4000000.");
    // Both limits are taken and their neighbours 109 and 4000001 refused. The 23-digit number fits
    // no built-in integer type, yet it must be reported as out of range, while 9600.5 gets the
    // message for text that is not a whole number.
    const struct {
        QString text;
        std::optional<int> taken;
        QString error;
    } cases[] = {
        {"110", 110, {}},
        {" +4000000 ", 4000000, {}},
        {"250000", 250000, {}},
        {"109", {}, out_of_range},
        {"4000001", {}, out_of_range},
        {"0", {}, out_of_range},
        {"-9600", {}, out_of_range},
        {"4294977296", {}, out_of_range},
        {"99999999999999999999999", {}, out_of_range},
        {"9600.5", {}, "Невалидна стойност в полето „Baud Rate:“: „9600.5“ не е цяло число."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SettingsCheck check = check_settings({c.text, "5", "3", "2025"}, clock);
        EXPECT_EQ(check.error, c.error);
        // Must stop the test on a mismatch, since the next step reads the value and would
        // otherwise dereference an empty optional.
        ASSERT_EQ(check.values.has_value(), c.taken.has_value());
        if (c.taken) {
            EXPECT_EQ(check.values->baud_rate, *c.taken);
        }
    }
}

// Surrounding whitespace and one sign are accepted, while inner spaces, hexadecimal, exponents,
// decimals and non-ASCII digits are not. 2147483648 is one more than a 32-bit int can hold and
// gives no value instead of wrapping. A negative number such as -7 parses, so range limits are
// left to the caller, as in the baud rate check above.
TEST(WholeNumber, AcceptedForms) {
    const struct {
        QString text;
        std::optional<int> value;
    } cases[] = {
        {"42", 42},  {" 42 ", 42},       {"+42", 42}, {"-7", -7},   {"\t2025\n", 2025},
        {"", {}},    {" ", {}},          {"4 2", {}}, {"0x10", {}}, {"1e3", {}},
        {"3.0", {}}, {"2147483648", {}}, {"++1", {}}, {"١٢", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_whole_number(c.text), c.value) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace vedrikon
