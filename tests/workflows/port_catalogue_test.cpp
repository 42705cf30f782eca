/*
 * Checks how port names are repaired, probed, scanned and diagnosed, using a fake serial layer
 * that records each call. Repair turns Cyrillic look-alike capitals into Latin ones, and the probe
 * and the scan work with the repaired name, while the diagnosis keeps and opens the name as
 * listed. The scan only lists; the probe and the diagnosis also open ports, each with its own
 * timeout and speed. Each of the three is also run with a listing that throws, which must end in a
 * result or a message and not in an exception.
 */
#include "workflows/port_catalogue.h"

#include <gtest/gtest.h>

#include "devices/port_names.h"
#include "support/qstring_printer.h"
#include "support/shared_snapshot.h"
#include "support/test_context.h"

namespace vedrikon {
namespace {

using testing::port_info;
using testing::ScriptedSerial;
using testing::shared_snapshot;
using testing::TestContext;

const QString cyrillic_com3 = QStringLiteral("\u0421\u041e\u041c3");  // С О М 3

// The repair trims the name and replaces the capital letters С, О and М. Lower case letters of
// either alphabet stay, and a device path is returned untouched, even with its trailing space.
TEST(PortNames, RepairTable) {
    const std::pair<QString, QString> cases[] = {
        {cyrillic_com3, "COM3"},
        {QStringLiteral("C\u041eM12"), "COM12"},
        {" COM4\t", "COM4"},
        {"/dev/ttyUSB0 ", "/dev/ttyUSB0 "},  // device paths stay as they are
        {QStringLiteral("\u0441\u043e\u043c3"),
         QStringLiteral("\u0441\u043e\u043c3")},  // lower case
        {"com3", "com3"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [given, repaired] : cases) {
        EXPECT_EQ(fix_com_name(given), repaired) << given.toStdString();
        // Repairing twice must equal repairing once, so callers may pass a name without knowing
        // whether it was already repaired.
        EXPECT_EQ(fix_com_name(fix_com_name(given)), repaired) << given.toStdString();
    }
}

// The probe first looks for the asked name among the repaired listed names and opens it only when
// found. The recorded calls tell the two kinds of refusal apart: "list" alone means the name was
// not found, "list" and an open without a close means that opening failed.
TEST(PortNames, AvailabilityProbe) {
    struct Case {
        const char* name;
        QString port;
        ScriptedSerial::Station station;
        bool listed;
        bool available;
        QStringList calls;
        // Rows that end after the calls take this default, so only the look-alike rows name a
        // different listed port.
        QString listed_as = QStringLiteral("COM3");  // the name the system lists
    };
    ScriptedSerial::Station held;
    held.open_error = SerialError(SerialErrorKind::busy_or_denied,
                                  "could not open port COM3: Permission error while locking the "
                                  "device (PermissionError)");
    // The probe has its own speed and a one second read timeout, whatever the configuration holds.
    const QString probe_open = "open COM3 baud=9600 read=1000 write=none";
    // The asked name is compared exactly as given: "com3" does not match "COM3", and the Cyrillic
    // name does not match even when the system lists that very name, because the listed side has
    // been repaired and the asked side has not.
    const Case cases[] = {
        {"free", "COM3", {}, true, true, {"list", probe_open, "close"}},
        {"held by another program", "COM3", held, true, false, {"list", probe_open}},
        {"not listed", "COM3", {}, false, false, {"list"}},
        {"lower case", "com3", {}, true, false, {"list"}},
        {"empty", "", {}, true, false, {"list"}},
        // A port the system lists with Cyrillic look-alike letters is found by its
        // repaired name and opened by that name; its listed name itself is not a port.
        {"listed in Cyrillic, asked repaired",
         "COM3",
         {},
         true,
         true,
         {"list", probe_open, "close"},
         cyrillic_com3},
        {"listed with a Cyrillic Es",
         "COM3",
         {},
         true,
         true,
         {"list", probe_open, "close"},
         QStringLiteral("\u0421OM3")},
        {"listed with a Cyrillic O",
         "COM3",
         {},
         true,
         true,
         {"list", probe_open, "close"},
         QStringLiteral("C\u041eM3")},
        {"listed with a Cyrillic Em",
         "COM3",
         {},
         true,
         true,
         {"list", probe_open, "close"},
         QStringLiteral("CO\u041c3")},
        {"listed in Cyrillic and held",
         "COM3",
         held,
         true,
         false,
         {"list", probe_open},
         cyrillic_com3},
        {"listed in Cyrillic, asked as listed",
         cyrillic_com3,
         {},
         true,
         false,
         {"list"},
         cyrillic_com3},
    };
    for (const Case& c : cases) {
        TestContext t;
        t.state.shared.write(
            [&](SharedState& s) { s.config.set("baud_rate", 115200); });  // the probe ignores it
        if (c.listed) {
            t.serial.add_port(port_info(c.listed_as), c.station);
            // Opened by the repaired name, as the system's port driver takes it.
            if (c.listed_as != "COM3") t.serial.add_unlisted_station("COM3", c.station);
        } else {
            // The station can be opened but is absent from the listing. An open attempt would
            // therefore succeed and show up in the calls, which proves that the listing is
            // consulted first.
            t.serial.add_unlisted_station("COM3", c.station);
        }
        EXPECT_EQ(is_port_available(t.serial, c.port), c.available) << c.name;
        EXPECT_EQ(t.serial.calls(), c.calls) << c.name;
        EXPECT_EQ(t.serial.open_links(), 0) << c.name;
    }
    // A listing that throws counts as "not available" for the caller.
    TestContext failing;
    failing.serial.list_error = std::runtime_error("listing failed");
    EXPECT_FALSE(is_port_available(failing.serial, "COM3"));
}

// Names are sorted as text, so COM10 comes before COM3. The Cyrillic СОМ3 sorts after both, since
// its first letter has a higher code than the Latin C, and after repair it falls on the COM3
// already present.
TEST(PortCatalogue, ScanSortsRepairsAndMergesDuplicates) {
    TestContext t;
    // The learned ID is stored under the Latin name; the scan finds it there and shows [ID:13],
    // while a port without a learned ID shows a question mark.
    t.state.shared.write([&](SharedState& s) { s.actual_device_ids.set("COM3", 13); });
    PortInfo look_alike = port_info(cyrillic_com3, "CH340", QStringLiteral("NEW"));
    t.serial.add_port(port_info("COM3", "USB Serial", QStringLiteral("A1B2C3D4E5F6")));
    t.serial.add_port(look_alike);
    t.serial.add_port(port_info("COM10", "Arduino Uno"));

    PortCatalogue(t.ctx).scan_ports();

    // The serial number is cut to its first 8 characters, A1B2C3D4 of A1B2C3D4E5F6, and the whole
    // SN part is dropped for a port that has none.
    EXPECT_EQ(t.ui.port_lines, (QStringList{"COM10 - Arduino Uno [ID:?]",
                                            "COM3 - USB Serial [SN:A1B2C3D4] [ID:13]"}));
    EXPECT_EQ(t.state.available_ports, (QStringList{"COM10", "COM3"}));
    EXPECT_EQ(shared_snapshot(t.state).port_details.size(), 2u);
    // One line, from the first port; the record of the later one in sorted order.
    EXPECT_EQ(shared_snapshot(t.state).port_details.at("COM3").serial_number,
              QStringLiteral("NEW"));
    EXPECT_EQ(t.ui.ports_count, 2);
    EXPECT_EQ(t.ui.port_choices, (QStringList{"COM10", "COM3"}));
    EXPECT_EQ(t.ui.log, QStringList{"✅ Намерени 2 COM порта"});
    // An assertion and not an expectation, because the lines below index both entries.
    ASSERT_EQ(t.ui.statuses.size(), 2u);
    EXPECT_EQ(t.ui.statuses[0].message, "Сканиране на COM портове...");
    EXPECT_EQ(t.ui.statuses[0].color, "blue");
    EXPECT_EQ(t.ui.statuses[1].message, "Намерени 2 COM порта");
    EXPECT_EQ(t.ui.statuses[1].color, "green");
    EXPECT_EQ(t.ui.progress_starts, 1);
    EXPECT_FALSE(t.ui.progress_running);
    EXPECT_EQ(t.serial.calls(), QStringList{"list"});  // a scan opens nothing
}

// A port listed without a description shows none: "N/A" stands for a missing
// manufacturer or serial number only.
TEST(PortCatalogue, AnEmptyDescriptionIsShownAsListed) {
    TestContext t;
    t.serial.add_port(port_info("COM3", QString()));
    // One port gets a null description explicitly and the other never has one set; both must look
    // the same.
    PortInfo undescribed;
    undescribed.device = QStringLiteral("COM4");
    t.serial.add_port(undescribed);

    PortCatalogue(t.ctx).scan_ports();
    // The separator stays even with nothing after it, hence the two spaces before the ID.
    EXPECT_EQ(t.ui.port_lines, (QStringList{"COM3 -  [ID:?]", "COM4 -  [ID:?]"}));

    PortCatalogue(t.ctx).diagnose_ports();
    // count compares whole entries, so it finds just the lines that end right after the label, one
    // for each of the two ports.
    EXPECT_EQ(t.ui.log.count("  Описание: "), 2);
    EXPECT_EQ(t.ui.log.count("  Описание: N/A"), 0);
}

TEST(PortCatalogue, ScanWithoutPortsAndWithAFailingListing) {
    TestContext empty;
    // A port left from an earlier scan must vanish, otherwise it could still be chosen although
    // the system no longer lists it.
    empty.state.available_ports = {"COM3"};
    PortCatalogue(empty.ctx).scan_ports();
    EXPECT_EQ(empty.ui.log, QStringList{"⚠️ НЯМА НАМЕРЕНИ COM ПОРТОВЕ!"});
    EXPECT_EQ(empty.ui.last_status()->message, "Няма намерени COM портове");
    EXPECT_EQ(empty.ui.last_status()->color, "red");
    EXPECT_EQ(empty.ui.ports_count, 0);
    EXPECT_TRUE(empty.ui.port_choices.isEmpty());
    EXPECT_TRUE(empty.state.available_ports.isEmpty());

    // A failed listing is told apart from an empty one by its own log line and status, and the
    // progress indicator has to be stopped on this path as well.
    TestContext failing;
    failing.serial.list_error = std::runtime_error("listing failed");
    PortCatalogue(failing.ctx).scan_ports();
    EXPECT_EQ(failing.ui.log, QStringList{"❌ Грешка при сканиране на портове: listing failed"});
    EXPECT_EQ(failing.ui.last_status()->message, "Грешка при сканиране");
    EXPECT_EQ(failing.ui.last_status()->color, "red");
    EXPECT_FALSE(failing.ui.progress_running);
}

TEST(PortCatalogue, FixComNames) {
    // Nothing has been scanned in this context, so there are no names to repair: the user gets a
    // warning and the log stays empty.
    TestContext none;
    PortCatalogue(none.ctx).fix_com_names();
    ASSERT_EQ(none.ui.dialogs.size(), 1u);
    EXPECT_EQ(none.ui.dialogs[0].kind, "warning");
    EXPECT_EQ(none.ui.dialogs[0].title, "Предупреждение");
    EXPECT_EQ(none.ui.dialogs[0].text, "Няма COM портове за поправяне!");
    EXPECT_TRUE(none.ui.log.isEmpty());

    TestContext t;
    t.state.shared.write([&](SharedState& s) { s.actual_device_ids.set("COM3", 4); });
    t.serial.add_port(port_info("COM3", "USB Serial", QStringLiteral("SN12345678X")));
    t.serial.add_port(port_info("COM10"));
    PortCatalogue catalogue(t.ctx);
    // The repair works on the result of a scan, so the scan has to come first. The log is cleared
    // afterwards to leave only the lines of the repair.
    catalogue.scan_ports();
    t.ui.log.clear();
    catalogue.fix_com_names();
    // The rebuilt lines leave out the description that the scan showed, but keep the serial
    // number, cut to 8 characters, and the learned ID.
    EXPECT_EQ(t.ui.port_lines, (QStringList{"COM10 [ID:?]", "COM3 [SN:SN123456] [ID:4]"}));
    EXPECT_EQ(t.ui.log, (QStringList{"✅ Имената на COM портовете са поправени:", "   • COM10",
                                     "   • COM3"}));
    EXPECT_EQ(t.ui.last_status()->message, "COM имената са поправени");
    EXPECT_EQ(t.ui.last_status()->color, "green");
    EXPECT_EQ(t.ui.port_choices, (QStringList{"COM10", "COM3"}));
}

// An ID of 0 is no ID: the adapter reported none (a vendor and product of 0 are not
// assigned to anyone), and the diagnosis says "N/A" for the pair.
TEST(PortCatalogue, AVendorOrProductIdOfZeroShowsAsNotAvailable) {
    // Both parts are optional, so absent and present-but-zero are separate inputs that must give
    // the same text.
    struct Case {
        std::optional<int> vid;
        std::optional<int> pid;
        const char* shown;
    };
    // The pair is shown only if both halves are present and not zero; one good half is not shown
    // alone. The row 1:1 marks the lowest values still shown.
    const Case cases[] = {
        {1027, 24577, "1027:24577"},
        {1027, 0, "N/A"},
        {0, 24577, "N/A"},
        {0, 0, "N/A"},
        {1027, std::nullopt, "N/A"},
        {std::nullopt, 24577, "N/A"},
        {1, 1, "1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TestContext t;
        PortInfo port = port_info("COM3");
        port.vid = c.vid;
        port.pid = c.pid;
        t.serial.add_port(port);
        EXPECT_EQ(vid_pid_text(port), c.shown);
        PortCatalogue(t.ctx).diagnose_ports();
        // The same text is checked in the diagnosis line, so the helper and the log cannot drift
        // apart.
        EXPECT_TRUE(t.ui.log.contains(QStringLiteral("  VID:PID: ") + c.shown))
            << t.ui.log.join('\n').toStdString();
    }
}

// The diagnosis visits ports in the order they are listed, COM3 before COM10, not in the sorted
// order of a scan. It reads the speed from the configuration and waits up to 2000 ms, unlike the
// availability probe.
TEST(PortCatalogue, DiagnosisLinesAndOpenTests) {
    TestContext t;
    t.state.shared.write([&](SharedState& s) { s.config.set("baud_rate", 115200); });
    PortInfo second = port_info("COM10", "Arduino");
    // IDs are printed in decimal, so 0xFF appears as 255.
    second.pid = 0xFF;
    second.manufacturer = QString();
    PortInfo third;
    // This port combines the gaps: a look-alike name, no description, no manufacturer, no serial
    // number and half of an ID pair. It also cannot be opened.
    third.device = cyrillic_com3;
    third.vid = 1027;  // no product ID
    ScriptedSerial::Station held;
    held.open_error = SerialError(SerialErrorKind::busy_or_denied,
                                  "could not open port: Permission error while locking the device "
                                  "(PermissionError)");
    t.serial.add_port(port_info("COM3", "USB Serial", QStringLiteral("FT1")));
    t.serial.add_port(second);
    t.serial.add_port(third, held);

    PortCatalogue(t.ctx).diagnose_ports();

    const QStringList expected{
        "\n🔬 ДИАГНОСТИКА НА COM ПОРТОВЕ",
        QString(60, QLatin1Char('=')),
        "Общо намерени портове: 3",
        "\n--- Порт 1: COM3 ---",
        "  Описание: USB Serial",
        "  Производител: FTDI",
        "  VID:PID: 1027:24577",
        "  Сериен номер: FT1",
        "  ✅ Портът е достъпен",
        "\n--- Порт 2: COM10 ---",
        "  Описание: Arduino",
        "  Производител: N/A",
        "  VID:PID: 1027:255",
        "  Сериен номер: N/A",
        "  ✅ Портът е достъпен",
        "\n--- Порт 3: " + cyrillic_com3 + " ---",
        "  Описание: ",  // as listed: nothing
        "  Производител: N/A",
        "  VID:PID: N/A",
        "  Сериен номер: N/A",
        "  ❌ Портът НЕ е достъпен: " + held.open_error->message(),
        "\n" + QString(60, QLatin1Char('=')),
    };
    EXPECT_EQ(t.ui.log, expected);
    // The third open has no close after it because it failed. It uses the Cyrillic name, as the
    // diagnosis does not repair what the system lists.
    EXPECT_EQ(t.serial.calls(),
              (QStringList{"list", "open COM3 baud=115200 read=2000 write=none", "close",
                           "open COM10 baud=115200 read=2000 write=none", "close",
                           "open " + cyrillic_com3 + " baud=115200 read=2000 write=none"}));
    EXPECT_TRUE(
        shared_snapshot(t.state).port_details.contains(cyrillic_com3));  // under the listed name
    // A port that cannot be opened is a finding of the diagnosis, not a failure of it, so the run
    // still ends green. Only the failing listing below turns the status red.
    EXPECT_EQ(t.ui.last_status()->message, "Диагностиката завърши");
    EXPECT_EQ(t.ui.last_status()->color, "green");
    EXPECT_FALSE(t.ui.progress_running);
    EXPECT_EQ(t.serial.open_links(), 0);

    TestContext failing;
    failing.serial.list_error = std::runtime_error("listing failed");
    PortCatalogue(failing.ctx).diagnose_ports();
    EXPECT_EQ(failing.ui.log.last(), "❌ Грешка при диагностика: listing failed");
    EXPECT_EQ(failing.ui.last_status()->message, "Грешка при диагностика");
    EXPECT_EQ(failing.ui.last_status()->color, "red");
    EXPECT_FALSE(failing.ui.progress_running);
}

}  // namespace
}  // namespace vedrikon
