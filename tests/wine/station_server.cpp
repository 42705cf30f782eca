// vedrikon-station-server: the simulated course on pseudo-terminals for the Windows build
// under wine, where the pseudo-terminals are registered as COM ports (a Linux test
// harness, never installed or packaged).
//
// A station restarts only when DTR rises, as the modem-line library in the wine processes
// reports it on the abstract datagram socket NAME, so a test fails if the program forgets
// to raise DTR. What every station has seen is written to a JSON snapshot.
//
// With --restart-on-open, no DTR is reported: a station restarts whenever its terminal is
// opened, as the stations behind a driver that answers no modem-line query are served.
//
// With --port-links, each station is listed by a link of the server's own to its terminal,
// removed when the station is unplugged: a port that wine knows by the link is then
// missing, as a COM port whose adapter was pulled is, even once the system has given the
// terminal's number to a new terminal of another program.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "modem_line_socket.h"
#include "seams/text_locale.h"
#include "sim/demo_course.h"
#include "sim/demo_options.h"
#include "sim/stop_signals.h"
#include "station_snapshot.h"

namespace {

using namespace vedrikon;
using sim::DemoUsageError;

struct ServerOptions {
    bool help = false;
    sim::CourseOptions course;
    QString snapshot;
    QString modem_lines;
    QString port_links;  // empty: stations are listed by their terminals
    // The stations restart when their terminals open, and no DTR is reported: a driver
    // that answers no modem-line query, in front of stations that restart all the same.
    bool restart_on_open = false;
};

// The demo's options, less --in-process, and the server's own.
ServerOptions parse_server_options(const QStringList& arguments) {
    std::optional<QString> snapshot;
    std::optional<QString> modem_lines;
    std::optional<QString> port_links;
    bool restart_on_open = false;
    QStringList demo_arguments;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--restart-on-open")) {
            restart_on_open = true;
            continue;
        }
        const bool inline_value =
            argument.startsWith(QStringLiteral("--")) && argument.contains(QLatin1Char('='));
        const QString option = inline_value ? argument.section(QLatin1Char('='), 0, 0) : argument;
        std::optional<QString>* own = option == QStringLiteral("--snapshot")      ? &snapshot
                                      : option == QStringLiteral("--modem-lines") ? &modem_lines
                                      : option == QStringLiteral("--port-links")  ? &port_links
                                                                                  : nullptr;
        if (own) {
            if (inline_value) {
                *own = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                *own = arguments[++i];
            } else {
                throw DemoUsageError(QStringLiteral("%1 needs a value").arg(option));
            }
            continue;
        }
        demo_arguments << argument;
        // A demo option's value goes with it, whatever it looks like.
        const bool takes_value = option == QStringLiteral("--stations") ||
                                 option == QStringLiteral("--fault") ||
                                 option == QStringLiteral("--port");
        if (takes_value && !inline_value && i + 1 < arguments.size())
            demo_arguments << arguments[++i];
    }

    ServerOptions options;
    const sim::DemoOptions demo = sim::parse_demo_options(demo_arguments);
    options.help = demo.help;
    if (options.help) return options;
    if (demo.course.transport == sim::StationTransport::in_process) {
        throw DemoUsageError(QStringLiteral("--in-process: the server serves pseudo-terminals"));
    }
    if (!snapshot || snapshot->isEmpty())
        throw DemoUsageError(QStringLiteral("--snapshot PATH is required"));
    if (restart_on_open == (modem_lines.has_value() && !modem_lines->isEmpty()))
        throw DemoUsageError(QStringLiteral("either --modem-lines NAME or --restart-on-open"));
    if (modem_lines && static_cast<std::size_t>(modem_lines->toLocal8Bit().size()) >
                           wine::ModemLineSocket::max_name_length) {
        throw DemoUsageError(QStringLiteral("--modem-lines: a name of at most %1 bytes")
                                 .arg(wine::ModemLineSocket::max_name_length));
    }
    options.course = demo.course;
    options.course.transport = restart_on_open
                                   ? sim::StationTransport::pseudo_terminal_restarting_on_open
                                   : sim::StationTransport::pseudo_terminal_with_dtr;
    options.snapshot = *snapshot;
    options.modem_lines = modem_lines.value_or(QString());
    options.restart_on_open = restart_on_open;
    if (port_links) {
        if (port_links->isEmpty() || !QFileInfo(*port_links).isDir())
            throw DemoUsageError(QStringLiteral("--port-links: not a folder: %1").arg(*port_links));
        options.port_links = QDir(*port_links).absolutePath();
    }
    return options;
}

QString usage(const QString& program) {
    return QStringLiteral(
               "Usage: %1 --snapshot PATH (--modem-lines NAME | --restart-on-open)\n"
               "          [--port-links FOLDER]\n"
               "          [--stations LIST] [--fault ID:MODE]... [--port NAME=PATH]...\n"
               "          [--cyrillic-port]\n"
               "\n"
               "Serves the simulated course on pseudo-terminals for the Windows build under wine,\n"
               "taking vedrikon-demo's options for the course (not --in-process). Faults:\n"
               "  %2\n"
               "A station restarts, and sends its banner, only when DTR of its terminal rises,\n"
               "as the modem-line library of the wine processes reports it. A busy station's\n"
               "terminal is locked: it does not open, for wine as for any program.\n"
               "\n"
               "  --restart-on-open   a station restarts whenever its terminal is opened, and no\n"
               "                      DTR reports are taken: the stations behind a driver that\n"
               "                      answers no modem-line query (wine on a bare terminal)\n"
               "  --snapshot PATH     write what the stations have seen to PATH (JSON), whole,\n"
               "                      about every 100 ms when it changes, every second anyway\n"
               "  --modem-lines NAME  take the reports \"<device> <0|1>\" (DTR low or high) as\n"
               "                      datagrams on the abstract unix socket NAME\n"
               "  --port-links FOLDER list each station by a link FOLDER/station-ID to its\n"
               "                      terminal, removed when the station is unplugged\n"
               "\n"
               "Prints \"PORT DEVICE ID FAULT\" per station in the listing order (a --port as\n"
               "\"NAME PATH - external\"), then \"ready\"; runs until SIGTERM or SIGINT.\n")
        .arg(program, sim::fault_mode_names());
}

// The links of --port-links: one per station, to its terminal, removed once the station is
// unplugged, and all of them when the server ends.
class PortLinks {
  public:
    explicit PortLinks(QString folder) : folder_(std::move(folder)) {}
    PortLinks(const PortLinks&) = delete;
    PortLinks& operator=(const PortLinks&) = delete;
    ~PortLinks() {
        for (const Link& link : links_) QFile::remove(link.path);
    }

    // The path the station is listed by.
    QString add(int id, const sim::SimulatedStation& station) {
        const QString path = QStringLiteral("%1/station-%2").arg(folder_).arg(id);
        QFile::remove(path);  // one a server killed before its end left behind
        if (!QFile::link(station.path(), path))
            throw std::runtime_error("cannot make the link " + path.toStdString());
        links_.push_back({path, &station});
        return path;
    }

    void remove_unplugged() {
        std::erase_if(links_, [](const Link& link) {
            return link.station->unplugged() && QFile::remove(link.path);
        });
    }

  private:
    struct Link {
        QString path;
        const sim::SimulatedStation* station;
    };
    QString folder_;
    std::vector<Link> links_;
};

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    ServerOptions options;
    try {
        options = parse_server_options(arguments);
    } catch (const DemoUsageError& error) {
        print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                          .arg(program, error.message()));
        return 2;
    }
    if (options.help) {
        print(stdout, usage(program));
        return 0;
    }

    int qt_argc = 1;  // the options are not Qt's
    QCoreApplication app(qt_argc, argv);
    const sim::StopSignals stop_signals;  // before the stations' threads, which inherit it
    std::unique_ptr<wine::ModemLineSocket> socket;
    std::unique_ptr<sim::DemoCourse> course;
    std::unique_ptr<wine::SnapshotWriter> snapshot;
    std::map<QString, sim::SimulatedStation*> by_device;
    std::optional<PortLinks> links;
    if (!options.port_links.isEmpty()) links.emplace(options.port_links);
    QString listing;
    try {
        if (!options.restart_on_open)
            socket = std::make_unique<wine::ModemLineSocket>(options.modem_lines.toStdString());
        course = std::make_unique<sim::DemoCourse>(options.course);
        std::vector<wine::ServedStation> served;
        for (const auto& station : course->stations()) {
            const int id = station->config().id;
            const sim::FaultMode fault = options.course.station(id)->fault;
            served.push_back({course->port_name(id), id, fault, station.get()});
            by_device[station->path()] = station.get();
            const QString listed = links ? links->add(id, *station) : station->path();
            listing += QStringLiteral("%1 %2 %3 %4\n")
                           .arg(course->port_name(id), listed)
                           .arg(id)
                           .arg(sim::fault_mode_name(fault));
        }
        snapshot = std::make_unique<wine::SnapshotWriter>(options.snapshot.toStdString(), served);
        snapshot->write();
    } catch (const std::exception& error) {
        print(stderr, QStringLiteral("%1: cannot set up the simulated stations: %2\n")
                          .arg(program, QString::fromLocal8Bit(error.what())));
        return 1;
    }
    for (const sim::ExternalPort& port : options.course.external_ports)
        listing += QStringLiteral("%1 %2 - external\n").arg(port.name, port.path);
    print(stdout, listing + QStringLiteral("ready\n"));

    std::unique_ptr<QSocketNotifier> reports;
    if (socket) {
        reports = std::make_unique<QSocketNotifier>(socket->descriptor(), QSocketNotifier::Read);
        QObject::connect(reports.get(), &QSocketNotifier::activated, [&] {
            for (const QByteArray& datagram : socket->take_datagrams()) {
                const auto report = wine::parse_dtr_report(datagram);
                if (!report) continue;
                const auto found = by_device.find(report->device);
                if (found != by_device.end()) found->second->report_dtr(report->high);
            }
        });
    }
    bool failed = false;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (links) links->remove_unplugged();
        try {
            snapshot->write_if_due();
        } catch (const std::exception& error) {
            print(stderr,
                  QStringLiteral("%1: %2\n").arg(program, QString::fromLocal8Bit(error.what())));
            failed = true;
            QCoreApplication::exit(1);
        }
    });
    refresh.start(100);

    app.exec();  // until a stop signal (or a snapshot that cannot be written)
    course->stop();
    try {
        snapshot->write();  // the last word, once the stations have stopped
    } catch (const std::exception& error) {
        print(stderr,
              QStringLiteral("%1: %2\n").arg(program, QString::fromLocal8Bit(error.what())));
        failed = true;
    }
    return failed ? 1 : 0;
}
