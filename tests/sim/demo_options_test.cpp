/*
 * Checks the demo's command line at two levels. The DemoOptions tests call parse_demo_options in
 * this process and look at the fields it returns, or at the DemoUsageError it throws. The
 * DemoProgram tests run the built program as a child process and judge it by exit code, output
 * streams and what it leaves on disk, so the program must be built before they run. The tests
 * share no state and can run in any order.
 */
#include "sim/demo_options.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace vedrikon::sim {
namespace {

// Keeps the order of the stations, so comparing the result checks their order as well as which
// ones were chosen.
std::vector<int> ids_of(const CourseOptions& course) {
    std::vector<int> ids;
    for (const StationConfig& station : course.stations) ids.push_back(station.id);
    return ids;
}

TEST(DemoOptions, ReadsStationsFaultsAndPorts) {
    const DemoOptions defaults = parse_demo_options({});
    EXPECT_FALSE(defaults.help);
    EXPECT_EQ(ids_of(defaults.course), course_station_ids());

    // Mixes the "--name value" and "--name=value" forms. Only the first '=' ends an option's name
    // and only the next one ends a port's name: "--port=COM21=/tmp/a=b" gives the name COM21 and
    // the path /tmp/a=b.
    const DemoOptions options =
        parse_demo_options({"--stations", "13,1,2", "--fault", "2:silent", "--fault=13:wrong-id=7",
                            "--port", "COM20=/dev/ttyUSB0", "--port=COM21=/tmp/a=b"});
    EXPECT_EQ(ids_of(options.course), (std::vector<int>{13, 1, 2}));
    // Stations stay in the order typed, 13,1,2, so station 2 is at index 2 and station 13 at index
    // 0.
    EXPECT_EQ(options.course.stations[2].fault, FaultMode::silent);
    EXPECT_EQ(options.course.stations[0].fault, FaultMode::wrong_id);
    EXPECT_EQ(options.course.stations[0].firmware_id(), 7);
    ASSERT_EQ(options.course.external_ports.size(), 2u);
    EXPECT_EQ(options.course.external_ports[0].name, "COM20");
    EXPECT_EQ(options.course.external_ports[1].path, "/tmp/a=b");

    // Faults name the stations finally chosen, whichever option comes first.
    EXPECT_EQ(parse_demo_options({"--fault", "1:busy", "--stations", "1"}).course.stations[0].fault,
              FaultMode::busy);
    // The word "none" is how to ask for no stations; an empty list value is refused, as the next
    // test shows.
    EXPECT_TRUE(parse_demo_options({"--stations", "none"}).course.stations.empty());
    EXPECT_TRUE(parse_demo_options({"--help"}).help);
    EXPECT_TRUE(parse_demo_options({"--version"}).version);

    // The demo lists plain Latin names unless asked for the driver's look-alike letters.
    EXPECT_FALSE(defaults.course.cyrillic_port);
    EXPECT_TRUE(parse_demo_options({"--cyrillic-port"}).course.cyrillic_port);
    // The platform's own lines unless asked for the cable inside the program.
    EXPECT_EQ(defaults.course.transport, native_station_transport());
    EXPECT_EQ(parse_demo_options({"--in-process"}).course.transport, StationTransport::in_process);
}

TEST(DemoOptions, RefusesWhatItCannotRun) {
    // Each inner list is one whole command line. A fault must name a chosen station, so "1:late"
    // fails after "none" although its mode is valid.
    const std::vector<QStringList> bad = {
        {"--frobnicate"},
        {"--cyrillic-port=yes"},
        {"--in-process=yes"},
        {"-x"},
        {"COM3"},
        {"--stations"},
        {"--stations", "1,x"},
        {"--stations", "1,1"},
        {"--stations", "-1"},
        {"--stations", ""},
        {"--fault", "3"},
        {"--fault", "3:melting"},
        {"--fault", "12:silent"},
        {"--stations", "none", "--fault", "1:late"},
        {"--port", "COM3"},
        {"--port", "=/dev/x"},
        {"--port", "COM3="},
        {"--help=yes"},
        {"--version=3"},
    };
    for (const QStringList& arguments : bad) {
        EXPECT_THROW(parse_demo_options(arguments), DemoUsageError)
            << arguments.join(' ').toStdString();
    }
}

// The built program, next to the test binary's folder.
QString demo_program() {
    // Built from the test binary's folder, so the working directory does not matter. It needs a
    // live QCoreApplication.
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../vedrikon-demo")
        .absoluteFilePath();
}

TEST(DemoProgram, HelpAndUnknownOptions) {
    ASSERT_TRUE(QFileInfo::exists(demo_program())) << demo_program().toStdString();
    QProcess help;
    help.start(demo_program(), {"--help"});
    // False on a timeout or a failed start, when the exit code below would mean nothing.
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(usage.startsWith("Usage: vedrikon-demo")) << usage.toStdString();
    for (const char* mode : {"silent", "garbage", "flood", "wrong-id", "banner-only", "late",
                             "unplug", "busy", "--port NAME=PATH"}) {
        EXPECT_TRUE(usage.contains(mode)) << mode;
    }

    QProcess unknown;
    // "--stations 1" is valid, so only the last option can cause the refusal.
    unknown.start(demo_program(), {"--stations", "1", "--colour"});
    ASSERT_TRUE(unknown.waitForFinished(10000));
    EXPECT_EQ(unknown.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(unknown.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(unknown.readAllStandardError()),
              "vedrikon-demo: unknown option \"--colour\"\n"
              "Usage: vedrikon-demo [--stations LIST] [--fault ID:MODE]... [--port NAME=PATH]... "
              "[--cyrillic-port]\n"
              "          [--in-process] [--help] [--version]\n"
              "Try 'vedrikon-demo --help' for more information.\n");
    EXPECT_TRUE(unknown.readAllStandardOutput().isEmpty());
}

// --help and --version answer before any station is set up or any folder made.
TEST(DemoProgram, HelpAndVersionMakeNothing) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // A new folder for each option, declared before the process so that it outlives it.
        QTemporaryDir folder;
        QProcess answer;
        answer.setWorkingDirectory(folder.path());
        answer.start(demo_program(), {QString::fromLatin1(option)});
        ASSERT_TRUE(answer.waitForFinished(10000));
        EXPECT_EQ(answer.exitCode(), 0);
        const QString out = QString::fromUtf8(answer.readAllStandardOutput());
        EXPECT_TRUE(out == "vedrikon-demo 3.0\n" || out.startsWith("Usage: vedrikon-demo"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("Simulated course"));
        // Without NoDotAndDotDot the "." and ".." entries would count, and no folder would be
        // empty.
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

}  // namespace
}  // namespace vedrikon::sim
