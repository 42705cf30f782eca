#include "sim/demo_course.h"

#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "devices/port_names.h"

namespace vedrikon::sim {
namespace {

int threads_running() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

TEST(DemoCourse, ListsTheThirteenWritersAsWindowsPortsOutOfIdOrder) {
    // A first station lets the runtime start whatever helper threads it keeps for good
    // (a sanitizer's, for one); the count is taken after it.
    DemoCourse(CourseOptions{{StationConfig{}}, false, {}});
    const int threads_before = threads_running();
    {
        DemoCourse course;
        const std::vector<PortInfo> ports = course.facility().list_ports();
        ASSERT_EQ(ports.size(), 13u);
        std::set<QString> repaired;
        std::vector<int> listed_ids;
        for (const PortInfo& port : ports) {
            EXPECT_TRUE(fix_com_name(port.device).startsWith("COM")) << port.device.toStdString();
            repaired.insert(fix_com_name(port.device));
            EXPECT_TRUE(port.description && port.manufacturer && port.vid && port.pid);
            EXPECT_FALSE(course.facility().path_of(port.device).isEmpty());
        }
        EXPECT_EQ(repaired.size(), 13u);
        EXPECT_EQ(ports[0].device, "COM12");
        EXPECT_EQ(course.port_name(13), "COM12");
        EXPECT_EQ(course.port_name(14), QStringLiteral(u"\u0421\u041E\u041C7"));
        EXPECT_EQ(course.facility().path_of("COM7"), course.station(14)->path());
        EXPECT_EQ(course.facility().path_of("COM10"), course.station(1)->path());
        for (const int id : course_station_ids()) ASSERT_NE(course.station(id), nullptr) << id;
        EXPECT_EQ(course.station(11), nullptr);
        // The three kinds of adapter, one without a serial number.
        std::set<int> vendors;
        int without_serial = 0;
        for (const PortInfo& port : ports) {
            vendors.insert(*port.vid);
            if (!port.serial_number) ++without_serial;
        }
        EXPECT_EQ(vendors, (std::set<int>{0x0403, 0x1A86, 0x2341}));
        EXPECT_GT(without_serial, 0);
        EXPECT_GT(threads_running(), threads_before);
    }
    EXPECT_EQ(threads_running(), threads_before);
}

TEST(DemoCourse, ChosenStationsLatinNamesAndExternalPorts) {
    CourseOptions options;
    for (const int id : {15, 11, 1}) {
        StationConfig config;
        config.id = id;
        options.stations.push_back(config);
    }
    options.cyrillic_port = false;
    options.external_ports.push_back({"COM30", "/dev/ttyUSB7"});
    DemoCourse course(options);

    QStringList names;
    for (const PortInfo& port : course.facility().list_ports()) names << port.device;
    // Writers in their usual places, others after them, external ports last.
    EXPECT_EQ(names, (QStringList{"COM10", "COM6", "COM16", "COM30"}));
    EXPECT_EQ(course.facility().path_of("COM30"), "/dev/ttyUSB7");
    EXPECT_EQ(course.port_name(11), "COM16");
}

}  // namespace
}  // namespace vedrikon::sim
