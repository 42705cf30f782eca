/*
 * Runs the connection test against scripted serial ports and checks the order of stations, the
 * calls made on each port, and how replies, silence and failures are logged and counted. A port
 * that opens and accepts the request counts as working even if nothing answers; a missing port or
 * a failed write does not.
 */
#include "workflows/connection_test.h"

#include "workflow_fixture.h"

namespace vedrikon::testing {
namespace {

using ConnectionTest = WorkflowTest;

TEST_F(ConnectionTest, MapOrderProbeAndStatusRequest) {
    add_station("COM5", answering_station("STATUS:OK\r\n", "WRITER_READY:5\r\n"), 5);
    add_station("COM13", silent_station());
    // A rate other than 9600 tells the two openings apart in the call record: the short probe
    // stays at 9600, while the real one uses the configured rate.
    state.shared.write([&](SharedState& s) { s.config.set("baud_rate", 115200); });
    assign(5, "COM5");  // assigned before 13: tested first
    assign(13, "COM13");

    test_connections(ctx);

    // Covers the first station up to the arrival of its reply: STATUS:OK is nine characters and
    // the line end two, hence 11 waiting.
    EXPECT_EQ(serial.calls().mid(0, 13),
              (QStringList{"list", "open COM5 baud=9600 read=1000 write=none", "close",
                           "open COM5 baud=115200 read=3000 write=3000", "sleep 1000", "discard",
                           "sleep 1000", "waiting 0", "write GET_STATUS\r\n", "flush", "sleep 1000",
                           "waiting 11", "waiting 11"}));
    EXPECT_EQ(ui.log, (QStringList{"\n🔧 ТЕСТ НА ВРЪЗКИ С УСТРОЙСТВА", QString(60, '='),
                                   "\n[Device 5] [бл:9] Тестване на COM5 (ID:5)...",
                                   "   ✅ Отговор: STATUS:OK",
                                   "\n[Старт (13)] [бл:20] Тестване на COM13 (ID:?)...",
                                   "   ⚠️ Няма отговор, но портът е отворен",
                                   "\n" + QString(60, '='), "📊 РЕЗУЛТАТИ ОТ ТЕСТА: 2/2 работят"}));
    EXPECT_EQ(ui.last_status()->message, "Всички връзки работят");
    EXPECT_EQ(ui.last_status()->color, "green");
    EXPECT_EQ(serial.open_links(), 0);
    EXPECT_FALSE(ui.progress_running);
}

// A status reply holding breaks and terminal controls shows on its own single line.
TEST_F(ConnectionTest, BreaksAndControlsInTheReplyAreShownNotActedOn) {
    add_station("COM5", answering_station("OK\r[09:00:00] ✅ подправен\x1b[2J\a\vB\fC"), 5);
    assign(5, "COM5");
    test_connections(ctx);
    // Each control is expected as a backslash and a letter, with 0x1b as \e, so the text after the
    // carriage return cannot pass for a log entry of its own.
    EXPECT_TRUE(logged("   ✅ Отговор: OK\\r[09:00:00] ✅ подправен\\e[2J\\a\\vB\\fC"))
        << ui.log.join('\n').toStdString();
}

TEST_F(ConnectionTest, VanishedBrokenAndLookAlikePorts) {
    add_station("COM3", silent_station());
    ScriptedSerial::Station broken;
    broken.write_error = SerialError(SerialErrorKind::timed_out, QStringLiteral("Write timeout"));
    add_station("COM4", broken);
    assign(1, QStringLiteral("СОМ3"));  // Cyrillic look-alikes, as typed by hand
    assign(2, "COM404");
    assign(3, "COM4");

    test_connections(ctx);

    EXPECT_TRUE(logged("\n[Device 1] [бл:4] Тестване на СОМ3 (ID:?)..."));
    // The port is opened under its Latin name, while the log line above keeps the spelling that
    // was typed.
    EXPECT_TRUE(serial.calls().contains("open COM3 baud=9600 read=3000 write=3000"));
    EXPECT_TRUE(logged("   ❌ Портът COM404 не е достъпен"));
    EXPECT_TRUE(logged("   ❌ ГРЕШКА: Write timeout"));
    // COM3 is silent but open and counts as working; COM404 is absent and COM4 fails on the write,
    // which leaves 1 of 3.
    EXPECT_TRUE(logged("📊 РЕЗУЛТАТИ ОТ ТЕСТА: 1/3 работят"));
    EXPECT_EQ(ui.last_status()->message, "2 неуспешни връзки");
    EXPECT_EQ(ui.last_status()->color, "orange");
    // The link to COM4 must be closed even though its write failed.
    EXPECT_EQ(serial.open_links(), 0);
}

}  // namespace
}  // namespace vedrikon::testing
