// The long runs on the UI thread say in the status line which port or station they are
// talking to and how far they have come, as sync all counts its stations.
#include <map>

#include "workflow_fixture.h"
#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/device_identification.h"

namespace vedrikon::testing {
namespace {

using CountedStatusTest = WorkflowTest;

TEST_F(CountedStatusTest, EachPortOrStationIsCountedWhileItIsTalkedTo) {
    // The status line as it stood when each station received its command.
    std::map<QString, QString> status_when_written;
    const auto station = [&](const QString& port) {
        ScriptedSerial::Station s;
        s.on_write = [&, port](const QByteArray&) {
            status_when_written[port] = ui.last_status()->message;
            return QByteArray();
        };
        return s;
    };
    add_station("COM5", station("COM5"));
    add_station("COM13", station("COM13"));
    assign(5, "COM5");  // first in the map, second in the route order
    assign(13, "COM13");

    struct Case {
        const char* run;
        std::function<void()> operation;
        std::map<QString, QString> expected;
    };
    const Case cases[] = {
        {"identification",
         [&] { DeviceIdentification(ctx).auto_discover_devices({}); },
         {{"COM5", "Разпознаване на COM5 (1/2)..."}, {"COM13", "Разпознаване на COM13 (2/2)..."}}},
        {"connection test (the map's order)",
         [&] { test_connections(ctx); },
         {{"COM5", "Тестване на Device 5 [бл:9] (1/2)..."},
          {"COM13", "Тестване на Старт (13) [бл:20] (2/2)..."}}},
        {"bulk update (the route order)",
         [&] { update_all_devices_time(ctx); },
         {{"COM13", "Обновяване на времето на Старт (13) [бл:20] (1/2)..."},
          {"COM5", "Обновяване на времето на Device 5 [бл:9] (2/2)..."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        status_when_written.clear();
        ui.statuses.clear();
        c.operation();
        EXPECT_EQ(status_when_written, c.expected);
        for (const auto& status : ui.statuses) {
            if (status.message.endsWith("/2)...")) {
                EXPECT_EQ(status.color, "blue");
            }
        }
        EXPECT_FALSE(ui.last_status()->message.endsWith("..."));  // the run's own ending
    }
}

}  // namespace
}  // namespace vedrikon::testing
