/*
 * Runs device identification against scripted serial ports with a simulated sleeper, then checks
 * the log, the shared state, the stored configuration and the sequence of serial calls. The Course
 * helper wires the sleeper to the ports, so that a station's bytes arrive at a chosen point of the
 * exchange instead of after a real delay. Tests add their stations first, since the run lists the
 * ports once at its start, and then call auto_discover_devices and inspect the context it worked
 * on. Further tests cover the text of the discovered box, stations that start late, and failures
 * of the port, the listing and the save.
 */
#include "workflows/device_identification.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <map>

#include "support/qstring_printer.h"
#include "support/shared_snapshot.h"
#include "support/test_context.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using testing::port_info;
using testing::ScriptedSerial;
using testing::shared_snapshot;
using testing::TestContext;

// Stations that speak after the discard (during the second 2 s wait) and answer GET_ID.
struct Course {
    TestContext t;
    // Bytes delivered to each port on every second 2 s sleep. An empty array stands for a station
    // that says nothing by itself and leaves the run to ask with GET_ID.
    std::map<QString, QByteArray> after_discard;
    // Counts only the 2000 ms sleeps, over all ports together. Each opened port is expected to use
    // two of them, so an odd number of extra 2 s sleeps on one port would shift the deliveries for
    // every port after it.
    int long_waits = 0;

    // The callback captures this, so a Course has to stay where it was constructed; a copy or a
    // move would leave the sleeper pointing at the old object.
    Course() {
        t.sleeper.on_sleep = [this](std::chrono::milliseconds d) {
            // The first test short-circuits, so a 1000 ms sleep doesn't advance the counter.
            // Sleeps 1 and 2 belong to the first port: the first returns here, before the discard,
            // and the second delivers.
            if (d != 2000ms || ++long_waits % 2 != 0) return;
            for (const auto& [port, bytes] : after_discard) t.serial.deliver(port, bytes);
        };
    }
    // Registers a port with both of its voices: the banner for the second wait and the reply to a
    // write. The reply ignores what was written, so a repeated GET_ID gets the same bytes again.
    // It is captured by value because the station outlives the argument.
    void add(const QString& port, const QByteArray& banner, const QByteArray& get_id_reply,
             std::optional<QString> serial_number = std::nullopt) {
        after_discard[port] = banner;
        ScriptedSerial::Station station;
        // Present before the discard, so if the run stopped discarding, this text would turn up in
        // the received lines and break the expected logs.
        station.on_open = "lost in the discard";
        station.on_write = [get_id_reply](const QByteArray&) { return get_id_reply; };
        t.serial.add_port(port_info(port, "USB Serial", serial_number), station);
    }
};

// One run covers the ways a port can end: identified from its banner, identified by GET_ID, an ID
// outside the device list, no ID, a port that can't be opened, and two ports claiming the same ID.
TEST(DeviceIdentification, RunOverSeveralStations) {
    Course c;
    TestContext& t = c.t;
    t.state.shared.write([&](SharedState& s) {
        s.config.set("port_device_mapping", {{"COM99", 4}});
        s.actual_device_ids.set("COM8", 2);  // learned earlier; COM8 gives no ID now
    });
    // The two IDs disagree on purpose: the explicit Device ID, 7, wins over the 5 in WRITER_READY.
    c.add("COM5", "WRITER_READY:5\r\nDevice ID: 7", "", QStringLiteral("SN5"));
    c.add("COM6", "", "Device ID: 13\r\n");
    c.add("COM7", "Device ID:11", "");
    c.add("COM8", "", "WRITER_READY:3");  // a banner in the GET_ID reply does not count
    ScriptedSerial::Station held;
    // Opening this port fails, and the run must log the error and go on to COM10 and COM11. The
    // expected log takes its text from this same error object.
    held.open_error = SerialError(SerialErrorKind::busy_or_denied,
                                  "could not open port COM9: Permission error while locking the "
                                  "device (PermissionError)");
    t.serial.add_port(port_info("COM9"), held);
    // COM10 and COM11 both report ID 3. The discovered devices are keyed by ID, so the later port
    // replaces the earlier one there, while both ports keep their own entry in the maps keyed by
    // port.
    c.add("COM10", "Device ID: 3", "");
    c.add("COM11", "WRITER_READY:3", "");
    std::vector<QString> order;
    QString discovered_when_refreshed;

    // The callback records what is visible at the moment it is called, which lets the checks below
    // prove the order of the box text, the refresh and the final status. A vector rather than a
    // single string also shows that it was called exactly once.
    DeviceIdentification(t.ctx).auto_discover_devices([&] {
        discovered_when_refreshed = t.ui.discovered_text;
        order.push_back(t.ui.last_status()->message);
    });

    const QString rule(60, QLatin1Char('='));
    // The log is compared whole, so a changed, missing or reordered line fails. The summary's two
    // counts differ: 3 devices are discovered (3, 7 and 13), but 6 IDs are remembered, one for
    // each of COM5, COM6, COM7, COM10 and COM11 plus the earlier one for COM8.
    const QStringList expected{
        "\n🔎 АВТОМАТИЧНО РАЗПОЗНАВАНЕ НА УСТРОЙСТВА",
        rule,
        "Търсене на реалните Device ID от всяко устройство...",
        "📡 Сканиране на 7 порта...",
        "",
        "🔌 Порт: COM5",
        "   Сериен номер: SN5",
        "   VID:PID: 1027:24577",
        "   📥 Получено: WRITER_READY:5\\r\\nDevice ID: 7",
        "   ✅ Открит WRITER_READY с ID: 5",
        "   ✅ Открит Device ID: 7",
        "   ✅ Разпознато устройство: Device 7 [бл:12] (ID:7)",
        "",
        "🔌 Порт: COM6",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   📥 Отговор на GET_ID: Device ID: 13",
        "   ✅ Открит ID чрез GET_ID: 13",
        "   ✅ Разпознато устройство: Старт (13) [бл:20] (ID:13)",
        "",
        "🔌 Порт: COM7",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   📥 Получено: Device ID:11",
        "   ✅ Открит Device ID: 11",
        "   ⚠️ Открит е ID 11, но не е в списъка с устройства!",
        "",
        "🔌 Порт: COM8",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   📥 Отговор на GET_ID: WRITER_READY:3",
        "   🔄 Устройството стартира след заявката (WRITER_READY): GET_ID отново",
        "   📥 Отговор на GET_ID: WRITER_READY:3",
        "   ⚠️ Няма Device ID и в отговора на повторния GET_ID",
        "   ⚠️ Не можа да се определи ID на устройството",
        "",
        "🔌 Порт: COM9",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   ⚠️ Грешка при комуникация: " + held.open_error->message(),
        "",
        "🔌 Порт: COM10",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   📥 Получено: Device ID: 3",
        "   ✅ Открит Device ID: 3",
        "   ✅ Разпознато устройство: Device 3 [бл:6] (ID:3)",
        "",
        "🔌 Порт: COM11",
        "   Сериен номер: N/A",
        "   VID:PID: 1027:24577",
        "   📥 Получено: WRITER_READY:3",
        "   ✅ Открит WRITER_READY с ID: 3",
        "   ✅ Разпознато устройство: Device 3 [бл:6] (ID:3)",
        "\n" + rule,
        "📊 ОБОБЩЕНИЕ:",
        "   ✅ Открити устройства: 3",
        "   ✅ Запаметени ID-та: 6",
        "",
        "📋 Списък на откритите устройства:",
        "   • Device 3 → COM11 [бл:6] (ID:3)",
        "   • Device 7 → COM5 [бл:12] (ID:7)",
        "   • Старт (13) → COM6 [бл:20] (ID:13)",
    };
    EXPECT_EQ(t.ui.log, expected);

    EXPECT_EQ(shared_snapshot(t.state).discovered_devices.size(), 3u);
    const DiscoveryRecord seven = shared_snapshot(t.state).discovered_devices.at(7);
    EXPECT_EQ(seven.port, "COM5");
    EXPECT_EQ(seven.serial_number, QStringLiteral("SN5"));
    EXPECT_EQ(seven.vid_pid, "1027:24577");
    EXPECT_EQ(seven.method, "auto_discover");
    EXPECT_EQ(shared_snapshot(t.state).discovered_devices.at(3).port, "COM11");
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get("COM8"), 2);  // kept
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get("COM7"), 11);
    EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get("COM10"), 3);
    // Entries keep their insertion order, and COM99, which wasn't listed in this run, survives.
    // COM7 is absent because its ID 11 isn't in the device list, and COM8 because it gave no ID.
    EXPECT_EQ(shared_snapshot(t.state).config.json()["port_device_mapping"].dump(),
              R"({"COM99":4,"COM5":7,"COM6":13,"COM10":3,"COM11":3})");
    // Unlike the port mapping, this map holds COM7's unlisted 11 as well. COM8 stands first
    // because it was set before the run.
    EXPECT_EQ(shared_snapshot(t.state).config.json()["actual_device_ids"].dump(),
              R"({"COM8":2,"COM5":7,"COM6":13,"COM7":11,"COM10":3,"COM11":3})");

    const QString shown =
        "✓ Device 3 → COM11 (ID:3)\n✓ Device 7 → COM5 (ID:7)\n"
        "✓ Старт (13) → COM6 (ID:13)\n";
    EXPECT_EQ(t.ui.discovered_text, shown);
    EXPECT_EQ(discovered_when_refreshed, shown);  // the box first, then the others
    // Refreshed while the run still counts its ports, before its final status.
    EXPECT_EQ(order, std::vector<QString>{"Разпознаване на COM11 (7/7)..."});
    EXPECT_EQ(t.ui.last_status()->message, "Открити 3 устройства");
    EXPECT_EQ(t.ui.last_status()->color, "green");
    EXPECT_FALSE(t.ui.progress_running);
    EXPECT_EQ(t.serial.open_links(), 0);
}

// Identification keeps what it learned by itself: a program started again after it, with
// no distribution or other save in between, still knows every learned ID (those learned
// earlier too) and which station answered on which port.
TEST(DeviceIdentification, WhatItLearnedIsStoredWithoutADistributionAfterIt) {
    Course c;
    TestContext& t = c.t;
    t.state.shared.write([&](SharedState& s) { s.actual_device_ids.set("COM8", 2); });
    c.add("COM5", "WRITER_READY:5\r\nDevice ID: 7", "");
    c.add("COM6", "", "Device ID: 13\r\n");
    c.add("COM7", "Device ID:11", "");  // not a station of the course: its ID is kept all the same
    DeviceIdentification(t.ctx).auto_discover_devices();

    // A fresh state shares nothing in memory with the first one, so whatever it knows after
    // load_config must have come from the stored file.
    AppState restarted;
    ::testing::internal::CaptureStdout();
    ConfigFile(restarted, t.time, t.time).load_config();
    // Loading prints nothing, so the file the run wrote is read back without a complaint on the
    // console.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    OrderedMap<QString, int> learned;
    learned.set("COM8", 2);
    learned.set("COM5", 7);
    learned.set("COM6", 13);
    learned.set("COM7", 11);
    EXPECT_EQ(shared_snapshot(restarted).actual_device_ids, learned);
    // COM7's 11 is among the learned IDs above but not here, since only stations in the device
    // list are mapped to a port.
    EXPECT_EQ(shared_snapshot(restarted).config.json()["port_device_mapping"].dump(),
              R"({"COM5":7,"COM6":13})");
}

// What it learned cannot be kept (something in the way of the configuration file): the
// run says so before its summary, in the words every failed save uses, and the program
// goes on with the IDs until it closes.
TEST(DeviceIdentification, ALearnedIdThatCannotBeSavedIsSaidInTheLog) {
    Course c;
    TestContext& t = c.t;
    // Makes config.json a directory with a subdirectory in it, so no regular file can be written
    // or renamed onto that path and the save has to fail.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/config.json/in_the_way")));
    c.add("COM6", "", "Device ID: 13\r\n");
    ::testing::internal::CaptureStdout();
    DeviceIdentification(t.ctx).auto_discover_devices();
    ::testing::internal::GetCapturedStdout();

    // The const reference makes begin() and end() return const iterators into one unchanged list,
    // so the two positions found below can be compared with each other.
    const QStringList& log = t.ui.log;
    const auto failure = std::find_if(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(
            QStringLiteral("⚠️ Конфигурацията не можа да бъде записана в data/config.json: "));
    });
    ASSERT_NE(failure, log.end()) << log.join('\n').toStdString();
    EXPECT_TRUE(
        failure->endsWith(QStringLiteral("; промените важат само до затварянето на програмата.")));
    const auto summary = std::find(log.begin(), log.end(), QStringLiteral("📊 ОБОБЩЕНИЕ:"));
    EXPECT_LT(failure, summary) << log.join('\n').toStdString();
    // The failed save doesn't undo the learning: the ID is still in the state in memory.
    EXPECT_EQ(t.state.learned_id(QStringLiteral("COM6")), 13);
}

// A station's banner and its answer to the request, holding breaks and terminal
// controls, are shown each on its own single line: every line the run writes begins as
// the program begins it.
TEST(DeviceIdentification, RepliesWithBreaksAndControlsStayOnTheirOwnLine) {
    Course c;
    // The carriage return is followed by text that imitates a log line of its own, and ESC [2J
    // clears a terminal's screen. Both must appear as visible escapes, \r and \e.
    c.add("COM5", "Device ID: 5\r[09:00:00] ✅ подправен\x1b[2J", "");
    // The same for the GET_ID reply, with a line feed, the Unicode line separator U+2028, a bell
    // and a backspace.
    c.add("COM6", "", "Device ID: 6\n[09:00:01] ✅\u2028\a\b край");
    DeviceIdentification(c.t.ctx).auto_discover_devices();
    EXPECT_TRUE(c.t.ui.log.contains("   📥 Получено: Device ID: 5\\r[09:00:00] ✅ подправен\\e[2J"))
        << c.t.ui.log.join('\n').toStdString();
    EXPECT_TRUE(c.t.ui.log.contains(
        "   📥 Отговор на GET_ID: Device ID: 6\\n[09:00:01] ✅\\u2028\\a\\b край"))
        << c.t.ui.log.join('\n').toStdString();
    // Copied by value because the leading line feed is removed before the check; any other line
    // feed in a line still fails it.
    for (QString line : c.t.ui.log) {
        if (line.startsWith('\n')) line.remove(0, 1);  // the program's own blank line above
        for (const QChar ch : line) {
            const char16_t u = ch.unicode();
            // Rejects the C0 controls, DEL with the C1 controls (0x7F to 0x9F), and the line and
            // paragraph separators U+2028 and U+2029. The value is printed as a number, since the
            // character itself would be invisible.
            EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
                << int(u) << " in " << line.toStdString();
        }
    }
}

// Pins the exact order of serial calls. COM5's banner already carries an ID, so its 14 bytes are
// read and the port is closed without a request. COM6 has 0 bytes waiting, so GET_ID is written
// and flushed, and the 13 bytes of "Device ID: 13" are read after 1 s.
TEST(DeviceIdentification, ExchangeStepsWithAndWithoutTheRequest) {
    Course c;
    c.add("COM5", "WRITER_READY:5", "");
    c.add("COM6", "", "Device ID: 13");
    // A baud rate set in the configuration must reach both openings, as the expected call list
    // shows.
    c.t.state.shared.write([&](SharedState& s) { s.config.set("baud_rate", 57600); });
    DeviceIdentification(c.t.ctx).auto_discover_devices();
    EXPECT_EQ(c.t.serial.calls(),
              (QStringList{"list",           "open COM5 baud=57600 read=3000 write=5000",
                           "sleep 2000",     "discard",
                           "sleep 2000",     "waiting 14",
                           "waiting 14",     "read 14",
                           "close",          "open COM6 baud=57600 read=3000 write=5000",
                           "sleep 2000",     "discard",
                           "sleep 2000",     "waiting 0",
                           "write GET_ID\n", "flush",
                           "sleep 1000",     "waiting 13",
                           "waiting 13",     "read 13",
                           "close"}));
}

// Each input must end in a normal finish: a green status, no open link and no log line over 200
// characters, whether or not an ID was found.
TEST(DeviceIdentification, WhatAStationSendsCannotBreakTheRun) {
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        // The ID expected to be remembered for the port. Empty means none, which is different from
        // a station that really reported 0.
        std::optional<int> id;
    };
    // The ID stands after 1 MiB of filler, so it is found only if the whole input is searched,
    // while the log has to shorten what it shows.
    const QByteArray flood = QByteArray(1 << 20, 'x') + "Device ID: 4";
    const Case cases[] = {
        {"silent", "", "", std::nullopt},
        {"white space", " \r\n ", "\t", std::nullopt},
        {"invalid UTF-8", "\xff\xfe", "\xc3\x28", std::nullopt},
        {"ID too long for a number", "Device ID: 99999999999999999999", "", std::nullopt},
        {"a flood", flood, "", 4},
        {"ID zero", "Device ID: 0", "", 0},
    };
    for (const Case& k : cases) {
        Course c;
        c.add("COM5", k.first, k.second);
        DeviceIdentification(c.t.ctx).auto_discover_devices();
        EXPECT_EQ(shared_snapshot(c.t.state).actual_device_ids.get("COM5"), k.id) << k.name;
        // Only ID 4 counts as a discovered device. ID 0 is remembered for the port but isn't in
        // the device list, so that case expects 0 here too.
        EXPECT_EQ(shared_snapshot(c.t.state).discovered_devices.size(),
                  k.id && *k.id == 4 ? 1u : 0u)
            << k.name;
        EXPECT_EQ(c.t.ui.last_status()->color, "green") << k.name;
        EXPECT_EQ(c.t.serial.open_links(), 0) << k.name;
        for (const QString& line : c.t.ui.log) EXPECT_LE(line.size(), 200) << k.name;
    }

    Course unplugged;
    ScriptedSerial::Station gone;
    // This error comes after a successful opening, when the run asks how many bytes are waiting,
    // so it also checks that the link is closed on the error path.
    gone.waiting_error = SerialError(SerialErrorKind::other, "Input/output error (ResourceError)");
    unplugged.t.serial.add_port(port_info("COM5"), gone);
    DeviceIdentification(unplugged.t.ctx).auto_discover_devices();
    EXPECT_TRUE(
        unplugged.t.ui.log.contains("   ⚠️ Грешка при комуникация: Input/output error "
                                    "(ResourceError)"));
    EXPECT_EQ(unplugged.t.serial.open_links(), 0);
}

TEST(DeviceIdentification, NoListedPortAndAFailingListing) {
    TestContext t;
    t.ui.discovered_text = "previous run";
    // A leftover from an earlier run, there to show that the discovered devices are cleared even
    // when no port is listed.
    t.state.shared.write([](SharedState& s) {
        s.discovered_devices[3] = DiscoveryRecord{"COM3", std::nullopt, "N/A", "auto_discover", 3};
    });
    bool refreshed = false;
    DeviceIdentification(t.ctx).auto_discover_devices([&] { refreshed = true; });
    EXPECT_EQ(t.ui.log.last(), "❌ Няма намерени COM портове!");
    EXPECT_TRUE(shared_snapshot(t.state).discovered_devices.empty());
    // With no ports the run ends early: the box keeps its old text, the refresh callback isn't
    // called and the status stays at the blue starting message. Only the progress indicator is
    // stopped.
    EXPECT_EQ(t.ui.discovered_text, "previous run");
    EXPECT_FALSE(refreshed);
    EXPECT_EQ(t.ui.last_status()->message, "Автоматично разпознаване на устройства...");
    EXPECT_EQ(t.ui.last_status()->color, "blue");
    EXPECT_FALSE(t.ui.progress_running);
    EXPECT_FALSE(shared_snapshot(t.state).config.json().contains("port_device_mapping"));

    TestContext failing;
    // The listing throws a plain std::runtime_error rather than a SerialError. The run must catch
    // it itself, log its text, turn the status red and stop the progress indicator.
    failing.serial.list_error = std::runtime_error("listing failed");
    DeviceIdentification(failing.ctx).auto_discover_devices();
    EXPECT_EQ(failing.ui.log.last(), "❌ Грешка при разпознаване: listing failed");
    EXPECT_EQ(failing.ui.last_status()->message, "Грешка при разпознаване");
    EXPECT_EQ(failing.ui.last_status()->color, "red");
    EXPECT_FALSE(failing.ui.progress_running);
}

TEST(DeviceIdentification, DiscoveredBoxText) {
    std::map<int, DiscoveryRecord> discovered;
    EXPECT_EQ(discovered_display_text(discovered), "⚠️ Няма открити устройства\n");
    discovered[15] = DiscoveryRecord{"COM4", std::nullopt, "N/A", "auto_discover", 15};
    // The key and the record's own ID differ here, which shows where each part of the line comes
    // from: the name "Device 1" from the key, "(ID:2)" from the record. An empty port is shown as
    // N/A. The map sorts by key, so 1 is printed before 15 although it was added later.
    discovered[1] = DiscoveryRecord{"", std::nullopt, "N/A", "manual", 2};
    EXPECT_EQ(discovered_display_text(discovered),
              "⚠️ Device 1 → N/A (ID:2)\n✓ Финал (15) → COM4 (ID:15)\n");
}

// A station still in its bootloader when GET_ID comes loses the request; it is asked once
// more when its banner shows it started (in the GET_ID reply, or within the bound after
// the opening). One that never starts gets a line saying why no ID came.
TEST(DeviceIdentification, ASlowStarterIsAskedAgainOnceItsBannerCame) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> banner_at;  // after the opening
        std::optional<int> found;
        QStringList lines;  // from the first GET_ID reply on, up to the outcome line
    };
    const QString again = "   🔄 Устройството стартира след заявката (WRITER_READY): GET_ID отново";
    // GET_ID goes out 4 s after the opening and its reply is read at 5 s. A banner at 4.5 s
    // therefore lands in that reply, while one at 6.5 s arrives when the run is already waiting
    // for a late start, up to the 8 s bound.
    const Case cases[] = {
        {"banner in the GET_ID reply",
         4500ms,
         7,
         {"   📥 Отговор на GET_ID: WRITER_READY:7", again, "   📥 Отговор на GET_ID: Device ID: 7",
          "   ✅ Открит ID чрез GET_ID: 7",
          "   ✅ Разпознато устройство: Device 7 [бл:12] (ID:7)"}},
        {"banner later",
         6500ms,
         7,
         {"   📥 Получено: WRITER_READY:7", again, "   📥 Отговор на GET_ID: Device ID: 7",
          "   ✅ Открит ID чрез GET_ID: 7",
          "   ✅ Разпознато устройство: Device 7 [бл:12] (ID:7)"}},
        {"never starts",
         std::nullopt,
         std::nullopt,
         {"   ⚠️ Няма Device ID в отговора на GET_ID, а устройството не изпрати WRITER_READY до 8 с "
          "след отварянето",
          "   ⚠️ Не можа да се определи ID на устройството"}},
    };
    for (const Case& c : cases) {
        TestContext t;
        // Taken just before the run. The port is opened before the first sleep, so on the
        // simulated clock this is also the moment of opening.
        const TimePoint opened = t.time.now();
        ScriptedSerial::Station station;
        station.on_write = [&](const QByteArray&) -> QByteArray {
            // A request before the banner's moment is lost, like one sent to a bootloader. With
            // the banner at 4.5 s, the request at 4 s gets nothing and the repeated one gets the
            // ID.
            const bool started = c.banner_at && t.time.now() >= opened + *c.banner_at;
            return started ? "Device ID: 7\r\n" : "";
        };
        t.serial.add_port(port_info("COM3"), station);
        t.sleeper.on_sleep = [&](std::chrono::milliseconds d) {
            const TimePoint now = t.time.now();
            // Delivers the banner in the one sleep that spans its moment. The start is excluded
            // and the end included, so a moment exactly between two sleeps is delivered once, not
            // twice or never.
            if (c.banner_at && now < opened + *c.banner_at && opened + *c.banner_at <= now + d)
                t.serial.deliver("COM3", "WRITER_READY:7\r\n");
        };

        DeviceIdentification(t.ctx).auto_discover_devices();

        EXPECT_EQ(shared_snapshot(t.state).actual_device_ids.get("COM3"), c.found) << c.name;
        // The only port's VID:PID line is the last one before the exchange, so the lines to
        // compare begin right after it.
        const qsizetype from = t.ui.log.indexOf("   VID:PID: 1027:24577") + 1;
        EXPECT_EQ(t.ui.log.mid(from, c.lines.size()), c.lines) << c.name;
        // Asked at most twice, the port held no longer than the bound and the last reply.
        EXPECT_LE(t.serial.calls().count("write GET_ID\n"), 2) << c.name;
        // The longest allowed case is a banner at the 8 s bound followed by the 1 s wait for the
        // second reply, 9 s in all.
        EXPECT_LE(t.time.now() - opened, 9s) << c.name;
    }
}

}  // namespace
}  // namespace vedrikon
