// The time-set exchange through the platform's own serial code on COM ports whose stations
// another program serves: on the Windows build under wine, the Windows link (the system's
// synchronous serial calls, DTR) against stations on pseudo-terminals that wine lists as
// COM ports (scripts/windows_serial_test.sh starts the server and sets VEDRIKON_COM_COURSE).
// The runner runs it on a driver with modem lines and on one that refuses every modem-line
// query and DTR change, which must end alike. Skipped where no server is named.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "control/ui_sleeper.h"
#include "devices/station_protocol.h"
#include "devices/system_serial_facility.h"
#include "sim/fault_mode.h"
#include "support/exchange_expectations.h"
#include "support/qstring_printer.h"
#include "support/remote_course.h"
#include "support/serial_test_context.h"
#include "support/station_clock_tolerance.h"

namespace vedrikon::testing {
namespace {

class ComPortExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        course = RemoteCourse::from_environment();
        if (!course) GTEST_SKIP() << "no station server named in VEDRIKON_COM_COURSE";
        // The server must serve the course of the fault cases.
        for (const FaultExchangeCase& c : fault_exchange_cases()) {
            const StationRecord* station = course->station(c.id);
            ASSERT_NE(station, nullptr) << c.id;
            ASSERT_EQ(station->fault, sim::fault_mode_name(c.fault)) << c.id;
        }
    }
    QString port_of(int id) const { return course->port_name(id); }
    // Station `id` as the server sees it now.
    StationRecord now(int id) {
        course->refresh();
        return *course->station(id);
    }

    std::optional<RemoteCourse> course;
};

// One time-set the way the operator's single sync sends it: the station restarts when DTR
// rises after the open and its banner is shown, the command names the second it arrives
// at, and the station's clock lands on it.
TEST_F(ComPortExchange, TimeSetRestartsTheStationAndLandsOnTheSecond) {
    SystemSerialFacility facility;
    SerialTestContext t(facility);
    const StationRecord before = now(1);

    const SyncResult result = sync_single_device(t.ctx, 1, port_of(1));

    ASSERT_TRUE(result.success) << result.error.toStdString() << "\n"
                                << t.ui.log.join('\n').toStdString();
    ASSERT_TRUE(result.sent);
    const QByteArray command =
        time_set_command(result.sent->time_seconds, 1, result.sent->unix_time);
    EXPECT_EQ(t.ui.log, healthy_time_set_log(port_of(1), 1, QString::fromLatin1(command.trimmed()),
                                             result.sent->time_seconds));
    const StationRecord after = now(1);
    EXPECT_EQ(after.received.mid(before.received.size()), command);
    // The banner above came from the restart that DTR rising causes; the station saw it.
    EXPECT_GE(after.restarts - before.restarts, 1);
    ASSERT_TRUE(after.clock_offset_ms);
    EXPECT_LT(std::abs(*after.clock_offset_ms), station_clock_tolerance_ms)
        << *after.clock_offset_ms << " ms";
}

// Every kind of station at once, each exchange on its own thread: the same outcome and the
// same operator's line as on Linux; a silent or late station ends the exchange in its
// time, it never hangs an open or a read.
TEST_F(ComPortExchange, EveryFaultEndsAsOnLinux) {
    SystemSerialFacility facility;
    SerialTestContext t(facility);
    const std::vector<FaultExchangeCase> cases = fault_exchange_cases();
    const auto port = [this](int id) { return port_of(id); };

    const auto outcomes = exchange_side_by_side(t.ctx, cases, port);

    expect_fault_outcomes(cases, outcomes, port);
    EXPECT_TRUE(now(8).unplugged);
    EXPECT_TRUE(now(9).received.isEmpty()) << "the held port's station heard the tool";
    // Afterwards the unplugged station's port is simply missing.
    EXPECT_EQ(sync_single_device(t.ctx, 8, port_of(8)).error, port_unavailable.arg(port_of(8)));
}

// The window's own operations (identification, the bulk update, the connection test) run
// their exchanges on the window's thread and let its event loop run while they wait. A
// link whose port that loop also serves between the link's calls (Qt's Windows serial code
// read past its queue then, and the program died in about one whole path in two) fails
// here. Every exchange must land.
TEST_F(ComPortExchange, ExchangesWhileTheWindowsEventLoopRunsAllLand) {
    SystemSerialFacility facility;
    UiSleeper window_waits;
    SerialTestContext t(facility, window_waits);

    for (int round = 1; round <= 6; ++round) {
        for (const int id : {1, 14}) {
            const SyncResult result = sync_single_device(t.ctx, id, port_of(id));
            ASSERT_TRUE(result.success)
                << "round " << round << ", station " << id << ": " << result.error.toStdString();
        }
    }
}

// Busy threads that keep every core of the computer occupied while they live.
class BusyComputer {
  public:
    BusyComputer() {
        const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyComputer() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// An answer that has arrived when the tool looks is taken, however busy the computer, or
// the station counts as silent and its time-set is sent again. A link that learns of
// received bytes from notices the system posts (Qt's Windows code: the comm event, then
// the read it starts) missed one answer in forty here while the other courses ran beside.
TEST_F(ComPortExchange, AnAnswerThatHasArrivedIsTakenOnABusyComputer) {
    using namespace std::chrono_literals;
    SystemSerialFacility facility;
    const std::unique_ptr<SerialLink> link =
        facility.open(port_of(1), exchange::time_set.settings(9600));
    WorkerSleeper waits;
    waits.sleep_for(3s);  // the restart's banner
    pending_read(*link);

    const BusyComputer busy;
    int unseen = 0;
    QStringList looks;  // what each look took, for the failure's message
    const int questions = 40;
    for (int i = 0; i < questions; ++i) {
        send_command(*link, "GET_ID\n");
        waits.sleep_for(150ms);
        const PendingRead answer = pending_read(*link);
        if (!answer.text.contains(QStringLiteral("Device ID: 1"))) ++unseen;
        looks << QStringLiteral("%1: \"%2\"").arg(i + 1).arg(answer.text.trimmed());
    }
    EXPECT_EQ(unseen, 0) << "of " << questions << " answers\n" << looks.join('\n').toStdString();
}

}  // namespace
}  // namespace vedrikon::testing
