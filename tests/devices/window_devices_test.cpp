// The port section of the main window, driven through its buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/vedrikon_real_time.h"
#include "model/time_base.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"

namespace vedrikon {
namespace {

// The ports are scripted before the window is built because its constructor already scans them; no
// button is needed for the first list.
TEST(WindowDevices, StartUpScanFillsThePortSectionAndTheButtonsWork) {
    // Declared outside the inner block, so the window is gone before the folder is cleaned up.
    testing::WorkingFolder folder;
    {
        testing::ScriptedSerial serial;
        testing::VirtualTime time;
        testing::FixedClockState clock_state;
        testing::RecordingUi ui;
        // The ten-character serial number is cut to its first eight in the list.
        serial.add_port(testing::port_info("COM3", "USB Serial", QStringLiteral("A1B2C3D4E5")));
        // This name is spelt with Cyrillic look-alikes of COM, and the list is expected to show it
        // in Latin letters.
        serial.add_port(testing::port_info(QStringLiteral("\u0421\u041e\u041c10"), "CH340"));
        VedrikonRealTime window(serial, time, clock_state, &ui);

        auto* list = window.findChild<QListWidget*>("ports_listbox");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        // Neither port has a known device yet, so both show a question mark for the ID.
        EXPECT_EQ(lines,
                  (QStringList{"COM3 - USB Serial [SN:A1B2C3D4] [ID:?]", "COM10 - CH340 [ID:?]"}));
        EXPECT_EQ(window.findChild<QLabel*>("ports_count_label")->text(), "Налични портове: 2");
        EXPECT_EQ(window.findChild<QComboBox*>("port_combo")->currentText(), "COM3");
        EXPECT_EQ(window.findChild<QComboBox*>("manual_port_combo")->count(), 2);
        EXPECT_EQ(window.findChild<QPlainTextEdit*>("discovered_text")->toPlainText(),
                  "⚠️ Няма открити устройства\n");
        // Lets queued log lines reach the text box before it is read.
        QCoreApplication::processEvents();
        const QString log = window.findChild<QPlainTextEdit*>("results_text")->toPlainText();
        EXPECT_TRUE(log.startsWith(QStringLiteral("[") + get_current_time_string(time) +
                                   "] ✅ Намерени 2 COM порта\n"));

        // The click rewrites the entries without their descriptions, while the serial number and
        // ID stay.
        window.findChild<QPushButton*>("fix_com_names")->click();
        EXPECT_EQ(list->item(0)->text(), "COM3 [SN:A1B2C3D4] [ID:?]");
        serial.clear_calls();
        window.findChild<QPushButton*>("diagnose_ports")->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.findChild<QPlainTextEdit*>("results_text")
                        ->toPlainText()
                        .contains("  ✅ Портът е достъпен"));
        // Diagnosing opens the ports to test them, so each has to be closed again afterwards.
        EXPECT_EQ(serial.open_links(), 0);
        EXPECT_TRUE(ui.dialogs.empty());
    }
}

}  // namespace
}  // namespace vedrikon
