// The station server (tests/wine/station_server.cpp) run as the wine runner runs it: a
// process serving a few stations on pseudo-terminals, its listing, its snapshot, DTR
// reports sent to its socket, and its end. Real waits of a few seconds (the stations keep
// an Arduino's banner delay).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "devices/system_serial_facility.h"
#include "sim/demo_course.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Steady = std::chrono::steady_clock;

const QString server_program = QStringLiteral(VEDRIKON_STATION_SERVER);

// A socket name of this test's own, so parallel runs do not meet.
std::string socket_name(const char* what) {
    return "vedrikon-test-" + std::string(what) + "-" + std::to_string(::getpid());
}

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// A datagram to the abstract socket `name`, as the modem-line library sends its reports.
void send_datagram(const std::string& name, const QByteArray& datagram) {
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const ssize_t sent = ::sendto(fd, datagram.constData(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    ASSERT_EQ(sent, datagram.size()) << std::strerror(errno);
}

// A socket bound to the abstract `name`, closed with the returned descriptor; -1 when the
// name is taken.
int bind_abstract(const std::string& name) {
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
    return -1;
}

json read_snapshot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return json::parse(file.readAll().toStdString());  // a partial file throws
}

// Reads the snapshot until `condition` holds of it, for a few seconds at most.
json snapshot_when(const QString& path, const std::function<bool(const json&)>& condition) {
    const auto deadline = Steady::now() + 5s;
    json snapshot = read_snapshot(path);
    while (!condition(snapshot) && Steady::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        snapshot = read_snapshot(path);
    }
    return snapshot;
}

// What `link` receives within `limit`, ending early once it ends with `until`.
QByteArray read_for(SerialLink& link, std::chrono::milliseconds limit, const QByteArray& until) {
    QByteArray bytes;
    const auto deadline = Steady::now() + limit;
    while (Steady::now() < deadline && !bytes.endsWith(until)) {
        if (const qint64 waiting = link.bytes_waiting()) bytes += link.read(waiting);
        std::this_thread::sleep_for(5ms);
    }
    return bytes;
}

std::int64_t unix_ms_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The server as a bare environment starts it (a service, a container, `env -i`): a locale
// without UTF-8, which the server must make UTF-8 itself, quietly.
void start_in_c_locale(QProcess& server, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name == "LANG" || name.startsWith("LC_")) environment.remove(name);
    }
    environment.insert("LC_ALL", "C");
    server.setProcessEnvironment(environment);
    server.start(server_program, arguments);
}

// Starts the server with `arguments` and returns its listing, up to and with "ready".
QByteArray start_server(QProcess& server, const QStringList& arguments) {
    start_in_c_locale(server, arguments);
    QByteArray out;
    const auto deadline = Steady::now() + 10s;
    while (!out.endsWith("ready\n") && Steady::now() < deadline) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    return out;
}

TEST(StationServer, ServesTheCourseRestartsOnReportedDtrAndEndsCleanly) {
    QTemporaryDir folder;
    const QString snapshot_path = folder.filePath("stations.json");
    const std::string name = socket_name("server");
    const std::int64_t started_ms = unix_ms_now();
    QProcess server;
    const QByteArray out = start_server(
        server, {"--stations", "9,13,14", "--fault", "9:busy", "--cyrillic-port", "--snapshot",
                 snapshot_path, "--modem-lines", QString::fromStdString(name)});
    ASSERT_TRUE(out.endsWith("ready\n"))
        << out.toStdString() << server.readAllStandardError().toStdString();
    // The first snapshot is there before "ready".
    const json first = read_snapshot(snapshot_path);
    ASSERT_TRUE(first.is_object());

    // One line per station in the listing order, the Cyrillic name in UTF-8.
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    const QStringList expected = {"COM12 13 none", QStringLiteral(u"\u0421\u041E\u041C7 14 none"),
                                  "COM4 9 busy"};
    QStringList devices;
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = lines[i].split(' ');
        ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
        EXPECT_EQ(QStringList({fields[0], fields[2], fields[3]}).join(' '), expected[i]);
        EXPECT_TRUE(QRegularExpression("^/dev/pts/\\d+$").match(fields[1]).hasMatch());
        devices << fields[1];
    }
    EXPECT_EQ(lines[3], "ready");
    const QString start = devices[0];
    const QString busy = devices[2];

    EXPECT_GE(first["taken_at_ms"].get<std::int64_t>(), started_ms);
    EXPECT_LE(first["taken_at_ms"].get<std::int64_t>(), unix_ms_now());
    ASSERT_EQ(first["stations"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const json& entry = first["stations"][i];
        const QStringList fields = lines[i].split(' ');
        EXPECT_EQ(QString::fromStdString(entry["port"].get<std::string>()), fields[0]);
        EXPECT_EQ(QString::fromStdString(entry["device"].get<std::string>()), fields[1]);
        EXPECT_EQ(entry["id"], fields[2].toInt());
        EXPECT_EQ(QString::fromStdString(entry["fault"].get<std::string>()), fields[3]);
        EXPECT_EQ(entry["opens"], 0);
        EXPECT_EQ(entry["restarts"], 0);
        EXPECT_EQ(entry["unplugged"], false);
        EXPECT_EQ(entry["received"], "");
        EXPECT_TRUE(entry["clock_offset_ms"].is_null());
    }

    // Opened, and no report yet: the stations answer, with no banner.
    SystemSerialFacility qt;
    auto start_link = qt.open(start, SerialSettings{});
    auto unreported_link = qt.open(devices[1], SerialSettings{});
    // The busy station's terminal is locked: it does not open, for any program.
    EXPECT_THROW(qt.open(busy, SerialSettings{}), SerialError);
    for (auto* link : {start_link.get(), unreported_link.get()}) link->write("GET_ID\n");
    EXPECT_EQ(read_for(*start_link, 2s, "\r\n"), "Device ID: 13\r\n");
    EXPECT_EQ(read_for(*unreported_link, 2s, "\r\n"), "Device ID: 14\r\n");

    // Malformed reports and unknown devices are ignored: were one of them taken for a rise,
    // the valid low and high after them would restart the station a second time.
    const QByteArray device = start.toUtf8();
    const std::vector<QByteArray> malformed = {device + " 1x",
                                               device,
                                               device + " ",
                                               device + "\t1",
                                               device + " 1 1",
                                               "1",
                                               " 1",
                                               "/dev/pts/999999 1",
                                               QByteArray(600, 'x') + " 1"};
    for (const QByteArray& datagram : malformed) send_datagram(name, datagram);
    send_datagram(name, device + " 0\n");
    send_datagram(name, device + " 1");
    EXPECT_EQ(read_for(*start_link, 4s, "WRITER_READY:13\r\n"), "WRITER_READY:13\r\n");

    // A time-set, so the snapshot carries a clock.
    const auto now = QDateTime::currentDateTime();
    const QByteArray set_time = QStringLiteral("SET_TIME:%1:13:%2\n")
                                    .arg(now.time().msecsSinceStartOfDay() / 1000)
                                    .arg(now.toSecsSinceEpoch())
                                    .toLatin1();
    start_link->write(set_time);
    EXPECT_TRUE(read_for(*start_link, 2s, "\r\n").startsWith("TIME_SYNC_OK:13:"));
    // Open longer than a banner takes, station 14 had no rise and sent none.
    EXPECT_EQ(read_for(*unreported_link, 100ms, "\n"), "");

    const json seen = snapshot_when(snapshot_path, [&](const json& snapshot) {
        return snapshot.is_object() &&
               snapshot["stations"][0]["received"] == ("GET_ID\n" + set_time).toStdString() &&
               snapshot["stations"][1]["received"] == "GET_ID\n";
    });
    const json& station_13 = seen["stations"][0];
    EXPECT_EQ(station_13["opens"], 1);
    EXPECT_EQ(station_13["restarts"], 1);
    ASSERT_TRUE(station_13["clock_offset_ms"].is_number()) << seen.dump();
    EXPECT_LT(std::abs(station_13["clock_offset_ms"].get<double>()), 1500.0);
    EXPECT_EQ(seen["stations"][1]["opens"], 1);
    EXPECT_EQ(seen["stations"][1]["restarts"], 0);
    EXPECT_EQ(seen["stations"][2]["opens"], 0);
    EXPECT_EQ(seen["stations"][2]["received"], "");
    EXPECT_GT(seen["taken_at_ms"].get<std::int64_t>(), first["taken_at_ms"].get<std::int64_t>());

    // SIGTERM, with a port still open as a Windows program may hold it: status 0, a last
    // snapshot, no side file, the socket's name free again.
    unreported_link->close();
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(server.readAllStandardError(), "");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"stations.json"});
    const json last = read_snapshot(snapshot_path);
    EXPECT_EQ(last["stations"][0]["received"], station_13["received"]);
    EXPECT_EQ(last["stations"][0]["restarts"], 1);
    const int rebound = bind_abstract(name);
    EXPECT_GE(rebound, 0);
    if (rebound >= 0) ::close(rebound);
    start_link->close();
}

// Served for a driver that answers no modem-line query: no DTR is reported, and a station
// restarts, banner and all, each time its terminal is opened.
TEST(StationServer, WithRestartOnOpenAStationRestartsAtEveryOpening) {
    QTemporaryDir folder;
    const QString snapshot_path = folder.filePath("stations.json");
    QProcess server;
    const QByteArray out = start_server(server, {"--stations", "9,13", "--fault", "9:busy",
                                                 "--snapshot", snapshot_path, "--restart-on-open"});
    ASSERT_TRUE(out.endsWith("ready\n"))
        << out.toStdString() << server.readAllStandardError().toStdString();
    const QString device = out.split('\n').value(0).split(' ').value(1);
    const QString busy = out.split('\n').value(1).split(' ').value(1);
    SystemSerialFacility qt;
    // The busy station's terminal is locked all the same: it opens for no program.
    EXPECT_THROW(qt.open(busy, SerialSettings{}), SerialError);
    for (int opening = 1; opening <= 2; ++opening) {
        auto link = qt.open(device, SerialSettings{});
        EXPECT_EQ(read_for(*link, 4s, "WRITER_READY:13\r\n"), "WRITER_READY:13\r\n") << opening;
        link->close();
    }
    const json seen = snapshot_when(snapshot_path, [](const json& snapshot) {
        return snapshot.is_object() && snapshot["stations"][0]["opens"] == 2;
    });
    EXPECT_EQ(seen["stations"][0]["restarts"], 2) << seen.dump();
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
}

// Pseudo-terminal numbers are given again as soon as they are free, so a COM port that
// named an unplugged station's terminal could open another program's new one. Listed by
// the server's own link, the port is gone with the station.
TEST(StationServer, AStationListedByALinkIsMissingOnceUnplugged) {
    QTemporaryDir folder;
    const QString links = folder.filePath("ports");
    ASSERT_TRUE(QDir().mkpath(links));
    const std::string name = socket_name("links");
    QProcess server;
    const QByteArray out = start_server(
        server, {"--stations", "8,13", "--fault", "8:unplug", "--port-links", links, "--snapshot",
                 folder.filePath("stations.json"), "--modem-lines", QString::fromStdString(name)});
    ASSERT_TRUE(out.endsWith("ready\n"))
        << out.toStdString() << server.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    QStringList listed;
    for (int i = 0; i < 2; ++i) listed << lines[i].split(' ').value(1);
    EXPECT_EQ(listed, QStringList({links + "/station-13", links + "/station-8"}));
    QStringList terminals;
    for (const QString& link : listed) {
        terminals << QFileInfo(link).symLinkTarget();
        EXPECT_TRUE(QRegularExpression("^/dev/pts/\\d+$").match(terminals.back()).hasMatch())
            << link.toStdString() << " -> " << terminals.back().toStdString();
    }

    // Opened by its link, DTR rises on its terminal: the station restarts, and unplugs
    // itself a moment later.
    SystemSerialFacility qt;
    auto link = qt.open(listed[1], SerialSettings{});
    send_datagram(name, terminals[1].toUtf8() + " 1");
    const auto deadline = Steady::now() + 5s;
    while (QFileInfo(listed[1]).isSymLink() && Steady::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(QFileInfo(listed[1]).isSymLink()) << "the unplugged station's link stays";
    EXPECT_THROW(qt.open(listed[1], SerialSettings{}), SerialError);
    EXPECT_TRUE(QFileInfo(listed[0]).isSymLink()) << "the other station's link went too";
    link->close();

    // At the end, no link is left behind.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(links).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
}

TEST(StationServer, RefusesWhatItCannotServe) {
    QTemporaryDir folder;
    const QString snapshot = folder.filePath("stations.json");
    const QString name = QString::fromStdString(socket_name("refused"));
    const int taken = bind_abstract(name.toStdString());
    ASSERT_GE(taken, 0);
    const QString free_name = QString::fromStdString(socket_name("free"));
    struct Case {
        QStringList arguments;
        int status;
    };
    const std::vector<Case> cases = {
        {{"--modem-lines", free_name}, 2},
        {{"--snapshot", snapshot}, 2},
        {{"--snapshot", snapshot, "--modem-lines", free_name, "--in-process"}, 2},
        {{"--snapshot", snapshot, "--modem-lines", QString(108, 'n')}, 2},
        {{"--snapshot", snapshot, "--modem-lines", free_name, "--fault", "3:melting"}, 2},
        {{"--snapshot", snapshot, "--modem-lines"}, 2},
        // Reported DTR and restarts on every open are two ways of serving: one at a time.
        {{"--snapshot", snapshot, "--modem-lines", free_name, "--restart-on-open"}, 2},
        {{"--snapshot", snapshot, "--modem-lines", free_name, "--port-links",
          folder.filePath("none")},
         2},
        // The name in use: nothing is served.
        {{"--stations", "1", "--snapshot", snapshot, "--modem-lines", name}, 1},
        // The snapshot's folder does not exist.
        {{"--stations", "1", "--snapshot", folder.filePath("none/stations.json"), "--modem-lines",
          free_name},
         1},
    };
    for (const Case& c : cases) {
        QProcess server;
        start_in_c_locale(server, c.arguments);
        ASSERT_TRUE(server.waitForFinished(10000));
        const std::string arguments = c.arguments.join(' ').toStdString();
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit) << arguments;
        EXPECT_EQ(server.exitCode(), c.status) << arguments;
        EXPECT_EQ(server.readAllStandardOutput(), "") << arguments;
        EXPECT_TRUE(server.readAllStandardError().startsWith("vedrikon-station-server: "))
            << arguments;
    }
    ::close(taken);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{});
}

}  // namespace
}  // namespace vedrikon
