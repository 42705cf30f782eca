/*
 * Builds whole simulated courses and checks them from the tool's side: the ports listed, the path
 * behind a name and the station that path belongs to. One test takes the default course, the other
 * a course with chosen stations, Latin names and an external port. The default course is also
 * watched from the system's side, by counting its threads in /proc before, during and after its
 * life, so that test needs Linux and no other course running in the process.
 */
#include "sim/demo_course.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <set>
#include <thread>

#include "devices/port_names.h"

namespace vedrikon::sim {
namespace {

// Threads of this process named as station threads. A joined thread may linger in the
// system's list for a moment after QThread::wait returns, so the count may be awaited.
int station_threads(std::chrono::milliseconds settle = std::chrono::milliseconds{0}) {
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
        int count = 0;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            // A thread can end between the listing and this open, so a failed open just leaves it
            // uncounted. The kernel ends the name with a newline, which trimmed() removes before
            // the comparison.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sim-station")
                ++count;
        }
        // With the default settle of zero the deadline has already been reached here, so the first
        // count is returned whatever it is.
        if (count == 0 || std::chrono::steady_clock::now() >= deadline) return count;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
}

TEST(DemoCourse, ListsTheThirteenWritersAsWindowsPortsOutOfIdOrder) {
    ASSERT_EQ(station_threads(), 0);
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
        // The set would come out smaller if two listed names were repaired to the same COM name.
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
        // Counted inside the block, while the course still lives: one thread per station. Leaving
        // the block destroys the course before the last count.
        EXPECT_EQ(station_threads(), 13);
    }
    EXPECT_EQ(station_threads(std::chrono::seconds{1}), 0);
}

TEST(DemoCourse, ChosenStationsLatinNamesAndExternalPorts) {
    CourseOptions options;
    // Asked for as 15, 11, 1, yet listed as COM10, COM6, COM16: station 1 comes first and station
    // 11 last, so the order of the request does not decide the listing.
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
