// The operations over the Windows link, its system calls scripted: what the operator reads
// when a station never takes bytes, when the adapter goes, when the line garbles a reply.
// Runs on every platform (under wine too).
#include <gtest/gtest.h>

#include "devices/station_protocol.h"
#include "model/app_context.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/scripted_win32_calls.h"
#include "support/virtual_time.h"
#include "support/working_folder.h"
#include "workflows/device_identification.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon::testing {
namespace {

// An operation context whose ports are Windows links over scripted calls.
struct Win32Context {
    explicit Win32Context(QStringList ports) : serial(std::move(ports)) {
        state.set_time_base(*TimeBase::for_year(TimeBase::default_year, time));
    }
    WorkingFolder folder{WorkingFolder::with_data_folder};
    AppState state;
    RecordingUi ui;
    VirtualTime time;
    FixedClockState clock_state;
    ScriptedWin32Facility serial;
    ConfigFile config_file{state, time, time};
    DeviceDatabase database{state, time};
    AppContext ctx{state, ui, ui, ui, time, time, clock_state, serial, config_file, database};
};

// A station whose device stopped taking bytes (a native-USB board whose sketch stopped
// reading): the driver's write time-out ends each write with nothing taken.
void never_takes_bytes(ScriptedWin32Calls& port) {
    port.write_takes = 0;
    port.stall("WriteFile", 5000);
}

TEST(Win32LinkExchange, AStationThatNeverTakesBytesEndsTheTimeSetInItsTimeOut) {
    Win32Context t({"COM5"});
    ScriptedWin32Calls& port = t.serial.port("COM5");
    never_takes_bytes(port);

    const SyncResult result = sync_single_device(t.ctx, 5, "COM5");

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Таймаут при свързване с COM5 (опит 1)");
    ASSERT_GE(t.ui.log.size(), 2);
    EXPECT_EQ(
        t.ui.log.mid(t.ui.log.size() - 2),
        (QStringList{"   ❌ Таймаут при свързване с COM5 (опит 1)", "   🔒 Портът е затворен"}));
    EXPECT_LE(port.tick_ms, 5000U);  // the link's own waits: the one write's time-out
    EXPECT_FALSE(port.open);
}

// Identification asks every port in turn: one whose station never takes the request costs
// its write time-out and a line, and the next port is asked.
TEST(Win32LinkExchange, IdentificationGoesOnPastAStationThatNeverTakesBytes) {
    Win32Context t({"COM5", "COM6"});
    never_takes_bytes(t.serial.port("COM5"));
    ScriptedWin32Calls& next = t.serial.port("COM6");
    next.on_write = [&next](const QByteArray&) { next.received += "Device ID: 7\r\n"; };

    DeviceIdentification(t.ctx).auto_discover_devices();

    EXPECT_TRUE(t.ui.log.contains("   ⚠️ Грешка при комуникация: Write timeout (TimeoutError)"))
        << t.ui.log.join('\n').toStdString();
    EXPECT_TRUE(t.ui.log.contains("   ✅ Открит ID чрез GET_ID: 7"));
    EXPECT_EQ(t.serial.port("COM5").tick_ms, 5000U);
    EXPECT_FALSE(t.serial.port("COM5").open);
}

// An adapter that goes while the port is open: the look fails, and the operator reads a
// port that cannot be used, not a station that did not answer.
TEST(Win32LinkExchange, AnAdapterGoneIsAFailureNotASilentStation) {
    Win32Context t({"COM5"});
    // The look before the command works; from the flush's on, every look fails as it does
    // once a USB adapter is removed.
    t.serial.port("COM5").fail("ClearCommError", 22, 2);

    const SyncResult result = sync_single_device(t.ctx, 5, "COM5");

    EXPECT_EQ(result.error, "Порт COM5 не може да се отвори (опит 1)");
    EXPECT_FALSE(t.ui.log.contains("   ⚠️ Няма получен отговор"));
}

// Line errors the driver reported are said once, beside the reply, with the baud rate to
// check; the reply is classified as it reads.
TEST(Win32LinkExchange, LineErrorsAreSaidBesideTheReply) {
    Win32Context t({"COM5"});
    t.state.shared.write([](SharedState& s) { s.config.set("baud_rate", 57600); });
    ScriptedWin32Calls& port = t.serial.port("COM5");
    port.on_write = [&port](const QByteArray&) {
        port.received += "TI\xfe_SYNC_OK:5:1\r\n";
        port.line_error_mask = win32::error_frame | win32::error_overrun;
    };

    const SyncResult result = sync_single_device(t.ctx, 5, "COM5");

    EXPECT_TRUE(result.success);  // an odd answer is still an answer
    const qsizetype reply = t.ui.log.indexOf("   📥 Получен отговор: TI_SYNC_OK:5:1");
    ASSERT_GE(reply, 0) << t.ui.log.join('\n').toStdString();
    EXPECT_EQ(t.ui.log.value(reply + 1),
              "   ⚠️ Грешки по линията (рамка, препълване): проверете дали скоростта 57600 бода "
              "е същата като на устройството");
    EXPECT_EQ(t.ui.log.filter("Грешки по линията").size(), 1);
}

}  // namespace
}  // namespace vedrikon::testing
