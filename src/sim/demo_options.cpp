/*
 * Turns the demo's argument list into a DemoOptions and holds the help text. The parser walks the
 * arguments once, handing each value to a small helper that checks its form and throws
 * DemoUsageError on the first fault, so a caller never gets half-read options. Station lists,
 * ports and the transport go straight into the course options. Fault requests are collected and
 * applied after the walk, because they need the final station list.
 */
#include "sim/demo_options.h"

#include <set>

namespace vedrikon::sim {

namespace {

// Reads a decimal number from 0 to 999, ignoring spaces around it, so "13, 1" works as a quoted
// list. Empty text fails the conversion and is refused like any other non-number. The option's
// name is passed in for the message alone.
int parse_id(const QString& text, const QString& option) {
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    if (!ok || id < 0 || id > 999) {
        throw DemoUsageError(
            QStringLiteral("%1: \"%2\" is not a station ID (0-999)").arg(option, text));
    }
    return id;
}

// Keeps the order in which the IDs were typed. The word "none" counts only as the whole value;
// inside a list it is refused as an ID, and so is the empty part in "1,,2".
std::vector<StationConfig> parse_stations(const QString& value) {
    std::vector<StationConfig> stations;
    if (value == QStringLiteral("none")) return stations;
    std::set<int> seen;
    for (const QString& part : value.split(QLatin1Char(','))) {
        const int id = parse_id(part, QStringLiteral("--stations"));
        // Duplicates are compared as numbers, so "1,01" is refused too. Two stations with one ID
        // would make a later lookup by ID ambiguous.
        if (!seen.insert(id).second) {
            throw DemoUsageError(QStringLiteral("--stations: station %1 given twice").arg(id));
        }
        StationConfig config;
        config.id = id;
        stations.push_back(config);
    }
    return stations;
}

// A fault as typed, kept until the stations are known. wrong_id stays empty unless the mode named
// a number.
struct FaultRequest {
    int id;
    FaultMode mode;
    std::optional<int> wrong_id;
};

// Splits at the first colon. "2:wrong-id=7" gives station 2 and the mode text "wrong-id=7"; the
// number 7 is then taken off and the plain name "wrong-id" is looked up.
FaultRequest parse_fault(const QString& value) {
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw DemoUsageError(QStringLiteral("--fault: expected ID:MODE, got \"%1\"").arg(value));
    // FaultMode::none only fills the field here; the request is returned after a parsed mode has
    // replaced it.
    FaultRequest request{parse_id(value.left(colon), QStringLiteral("--fault")), FaultMode::none,
                         std::nullopt};
    QString mode = value.mid(colon + 1);
    if (mode.startsWith(QStringLiteral("wrong-id="))) {
        // The prefix "wrong-id=" is nine characters long, so the ID starts at index 9. With
        // nothing after it, parse_id throws.
        request.wrong_id = parse_id(mode.mid(9), QStringLiteral("--fault"));
        mode = QStringLiteral("wrong-id");
    }
    const auto parsed = parse_fault_mode(mode);
    if (!parsed) {
        throw DemoUsageError(QStringLiteral("--fault: unknown mode \"%1\" (one of: %2)")
                                 .arg(mode, fault_mode_names()));
    }
    request.mode = *parsed;
    return request;
}

ExternalPort parse_port(const QString& value) {
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    // An index of -1 means no equals sign, 0 an empty name, and the last position an empty path.
    // The first sign splits the text, so a path may contain further ones but a name cannot.
    // Whether the path exists is not checked here.
    if (equals <= 0 || equals == value.size() - 1) {
        throw DemoUsageError(QStringLiteral("--port: expected NAME=PATH, got \"%1\"").arg(value));
    }
    return ExternalPort{value.left(equals), value.mid(equals + 1)};
}

}  // namespace

DemoOptions parse_demo_options(const QStringList& arguments) {
    DemoOptions options;
    std::vector<FaultRequest> faults;
    // Starts off although CourseOptions has it on by default; the assignment after the loop
    // overrides that default either way.
    bool cyrillic_port = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        std::optional<QString> value;
        // Only the first equals sign separates the value: "--port=COM20=/dev/ttyUSB0" leaves
        // "COM20=/dev/ttyUSB0" for parse_port to split again. "--stations=" carries an empty
        // value, which is not the same as none given.
        if (option.startsWith(QStringLiteral("--")) && option.contains(QLatin1Char('='))) {
            value = option.mid(option.indexOf(QLatin1Char('=')) + 1);
            option = option.left(option.indexOf(QLatin1Char('=')));
        }
        // Prefers the value attached with an equals sign, else consumes the next argument and
        // moves i past it, so the loop does not read it as an option. It must be called at most
        // once per option. The next argument is taken even if it begins with dashes.
        const auto take_value = [&]() -> QString {
            if (value) return *value;
            if (i + 1 >= arguments.size()) {
                throw DemoUsageError(QStringLiteral("%1 needs a value").arg(option));
            }
            return arguments[++i];
        };
        if (option == QStringLiteral("--help") || option == QStringLiteral("-h")) {
            // A flag with an attached value, such as --help=no, is refused rather than read as if
            // the value were not there.
            if (value) throw DemoUsageError(QStringLiteral("--help takes no value"));
            options.help = true;
        } else if (option == QStringLiteral("--version")) {
            if (value) throw DemoUsageError(QStringLiteral("--version takes no value"));
            options.version = true;
        } else if (option == QStringLiteral("--cyrillic-port")) {
            if (value) throw DemoUsageError(QStringLiteral("--cyrillic-port takes no value"));
            cyrillic_port = true;
        } else if (option == QStringLiteral("--in-process")) {
            if (value) throw DemoUsageError(QStringLiteral("--in-process takes no value"));
            options.course.transport = StationTransport::in_process;
        } else if (option == QStringLiteral("--stations")) {
            // Replaces the whole list, so the last --stations wins, while --fault and --port add
            // up.
            options.course.stations = parse_stations(take_value());
        } else if (option == QStringLiteral("--fault")) {
            faults.push_back(parse_fault(take_value()));
        } else if (option == QStringLiteral("--port")) {
            options.course.external_ports.push_back(parse_port(take_value()));
        } else {
            // No value was consumed on this path, so arguments[i] is still the option as typed,
            // with any "=VALUE" part.
            throw DemoUsageError(QStringLiteral("unknown option \"%1\"").arg(arguments[i]));
        }
    }
    options.course.cyrillic_port = cyrillic_port;
    // Faults apply to the stations finally chosen, whatever the order of the options.
    for (const FaultRequest& fault : faults) {
        // Points into the stations vector, which must not grow while the pointer is in use. After
        // "--stations none" any fault ends in the error below.
        StationConfig* station = options.course.station(fault.id);
        if (!station) {
            throw DemoUsageError(
                QStringLiteral("--fault: there is no station %1 on the course").arg(fault.id));
        }
        // For two faults on one station the later mode stands.
        station->fault = fault.mode;
        // Plain "wrong-id" leaves the ID that StationConfig already holds.
        if (fault.wrong_id) station->wrong_id = *fault.wrong_id;
    }
    return options;
}

// The single arg call fills both places marked %1, in the usage line and in the example. The first
// blank line must stay right after the synopsis, since main cuts the text there for its error
// message. The default station list is written out by hand and has to follow course_station_ids.
QString demo_usage(const QString& program) {
    return QStringLiteral(
               "Usage: %1 [--stations LIST] [--fault ID:MODE]... [--port NAME=PATH]... [--cyrillic-port]\n"
               "          [--in-process] [--help] [--version]\n"
               "\n"
               "Runs Vedrikon on a simulated course of RFID writer stations, listed as\n"
               "Windows-style serial ports. Each station sits on its own pseudo-terminal, opened\n"
               "by the real serial port code; where the system has none (Windows), or with\n"
               "--in-process, on a cable simulated inside the program. The stations\n"
               "run until the window closes. Working folders (data, logs, exports, instructions)\n"
               "are made in the current directory, as by the program itself.\n"
               "\n"
               "  --stations LIST   station IDs, comma separated, or \"none\"\n"
               "                    (default: 13,1,2,3,4,5,6,7,8,9,10,14,15)\n"
               "  --fault ID:MODE   make station ID misbehave; repeatable. MODE is one of:\n"
               "                      silent       sends nothing\n"
               "                      garbage      sends noise with invalid UTF-8\n"
               "                      flood        sends about 1 MiB of chatter per opening\n"
               "                      wrong-id     carries ID 11 instead (wrong-id=N: ID N)\n"
               "                      banner-only  answers every command with its banner\n"
               "                      late         answers after the program has stopped reading\n"
               "                      unplug       its port disappears while open\n"
               "                      busy         its port is held by another program\n"
               "  --cyrillic-port   list station 14's port as \"СОМ7\" written with Cyrillic\n"
               "                    letters, as some drivers do (identification then records it\n"
               "                    under that name and distribution cannot assign it)\n"
               "  --port NAME=PATH  also list an existing serial device or pseudo-terminal\n"
               "                    (e.g. one made by socat) under NAME; repeatable\n"
               "  --in-process      simulate every station's cable inside the program, as on\n"
               "                    Windows, instead of on pseudo-terminals\n"
               "  --help            show this text and exit\n"
               "  --version         show the version and exit\n"
               "\n"
               "Example: %1 --stations 13,1,2,15 --fault 2:silent --port COM20=/dev/ttyUSB0\n")
        .arg(program);
}

}  // namespace vedrikon::sim
