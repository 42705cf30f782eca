// What only pseudo-terminals show of the time-set exchange: descriptors over many openings,
// an unplugged terminal, and Qt's lock on a held port (the exchange itself, over every kind
// of line: line_exchange_test.cpp).

#include <gtest/gtest.h>

#include <QDir>

#include "devices/station_protocol.h"
#include "sim_test_context.h"
#include "support/exchange_expectations.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {
namespace {

using sim::FaultMode;
using testing::course_of;
using testing::open_descriptors;
using testing::SimTestContext;

TEST(SimulatedStationExchange, ManyOpeningsLeaveNoDescriptor) {
    SimTestContext t(course_of({{1, FaultMode::none}, {2, FaultMode::flood}}));
    // Counted once the course stands, so the stations' own descriptors are part of the figure and
    // a link left open would raise it.
    const int before = open_descriptors();
    // Two hundred openings in all, so even a rare leak adds up. Half the links are closed by hand
    // and half by their destructor, to cover both ways out.
    for (int round = 0; round < 100; ++round) {
        for (const int id : {1, 2}) {
            auto link = t.course.facility().open(t.course.port_name(id), SerialSettings{});
            link->write("GET_ID\n");
            link->flush();
            link->read(link->bytes_waiting());
            link->discard_input();
            if (round % 2 == 0) link->close();  // otherwise the destructor closes
        }
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(SimulatedStationExchange, PortUnpluggedMidExchangeFailsClosesAndDisappears) {
    SimTestContext t(course_of({{9, FaultMode::unplug}}));
    const QString port = t.course.port_name(9);
    const int before = open_descriptors();

    const SyncResult result = sync_single_device(t.ctx, 9, port);

    EXPECT_FALSE(result.success);
    EXPECT_TRUE(t.course.station(9)->unplugged());
    EXPECT_TRUE(t.ui.log.contains("   ✅ Портът е отворен успешно"));
    // The error text is taken from the result, since what matters here is that the user sees the
    // same message in the log.
    EXPECT_TRUE(t.ui.log.contains("   ❌ " + result.error)) << t.ui.log.join('\n').toStdString();
    EXPECT_TRUE(t.course.facility().list_ports().empty());
    // The count before was taken with the station's terminal still open, so its loss must show as
    // a lower figure. A link left open would make up for it and fail this check.
    EXPECT_LT(open_descriptors(), before) << "the station's own terminal is gone too";

    // Afterwards the port is simply missing.
    t.ui.log.clear();
    const SyncResult again = sync_single_device(t.ctx, 9, port);
    EXPECT_EQ(again.error, "Порт " + port + " не е достъпен (зает или несъществуващ)");
}

TEST(SimulatedStationExchange, BusyPortIsRefusedByTheLockAndNeverOpened) {
    SimTestContext t(course_of({{10, FaultMode::busy}}));
    const QString port = t.course.port_name(10);

    try {
        // Opened directly to see Qt's own lock error, which the workflow below replaces with its
        // general message.
        t.course.facility().open(port, SerialSettings{});
        ADD_FAILURE() << "a held port opened";
    } catch (const SerialError& error) {
        EXPECT_TRUE(error.message().contains("Permission error while locking the device"))
            << error.message().toStdString();
    }
    const SyncResult result = sync_single_device(t.ctx, 10, port);

    EXPECT_EQ(result.error, "Порт " + port + " не е достъпен (зает или несъществуващ)");
    EXPECT_TRUE(t.course.station(10)->received().isEmpty());

    // Stopping releases the holder's lock file.
    const QString lock_name = "LCK.." + t.course.station(10)->path().mid(5).replace('/', '_');
    // The lock's name is built before the stop, while the station is still running. mid(5) cuts
    // "/dev/" and slashes become underscores: /dev/pts/3 gives LCK..pts_3.
    t.course.stop();
    for (const QString& folder :
         {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QDir::tempPath()}) {
        // Which folder holds the lock depends on the system, so the file must be absent from each.
        // A folder that does not exist counts as absent.
        EXPECT_FALSE(QDir(folder).exists(lock_name)) << folder.toStdString();
    }
}

}  // namespace
}  // namespace vedrikon
