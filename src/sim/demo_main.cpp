// vedrikon-demo: the application on a course of simulated stations.

#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "app/application.h"
#include "app/command_line.h"
#include "app/platform_setup.h"
#include "seams/text_locale.h"
#include "sim/demo_course.h"
#include "sim/demo_options.h"
#include "sim/stop_signals.h"

namespace {

// Flushed at once because output to a pipe or file is buffered: a reader would otherwise not see
// the station list until the program ends.
void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    using namespace vedrikon::sim;
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    DemoOptions options;
    try {
        options = parse_demo_options(arguments);
    } catch (const DemoUsageError& error) {
        // The usage is the help text's first paragraph.
        print(stderr, QStringLiteral("%1: %2\n%3\nTry '%1 --help' for more information.\n")
                          .arg(program, error.message(),
                               demo_usage(program).section(QStringLiteral("\n\n"), 0, 0)));
        // Status 2 marks a command line that could not be read; a missing display or a failed
        // setup gives 1.
        return 2;
    }
    // Reached only when the whole line parsed, so --help beside an unknown option still ends in
    // the usage error. Help wins when --version is given too. Both come before the display check
    // and so work without a display.
    if (options.help) {
        print(stdout, demo_usage(program));
        return 0;
    }
    if (options.version) {
        print(stdout, vedrikon::version_line(program) + QLatin1Char('\n'));
        return 0;
    }
    // Said before the stations are set up, as the program itself says it.
    if (const auto missing = vedrikon::missing_display()) {
        print(stderr, QStringLiteral("%1: %2\n").arg(program, *missing));
        return 1;
    }

    // Declared before the course, so it is destroyed after it, on the early return below as well.
    const StopSignals stop_signals;
    std::unique_ptr<DemoCourse> course;
    try {
        course = std::make_unique<DemoCourse>(options.course);
    } catch (const std::exception& error) {
        print(stderr, QStringLiteral("%1: cannot set up the simulated stations: %2\n")
                          .arg(program, QString::fromLocal8Bit(error.what())));
        return 1;
    }
    QString summary = QStringLiteral("Simulated course:\n");
    for (const auto& station : course->stations()) {
        const StationConfig& config = station->config();
        // The width -6 pads the port name on the right to six characters: COM7 gets two spaces,
        // COM12 one, and the next column lines up.
        summary += QStringLiteral("  %1  station %2%3  (%4)\n")
                       .arg(course->port_name(config.id), -6)
                       .arg(config.id)
                       .arg(config.fault == FaultMode::none
                                ? QString()
                                : QStringLiteral(", fault ") + fault_mode_name(config.fault))
                       .arg(station->path());
    }
    for (const ExternalPort& port : options.course.external_ports) {
        summary += QStringLiteral("  %1  %2\n").arg(port.name, -6).arg(port.path);
    }
    print(stdout, summary);

    // Qt sees only the program name: the demo's own options are not Qt's.
    int qt_argc = 1;
    // The facility belongs to the course and is passed by reference, so the course must outlive
    // this call. The stations keep answering until it returns and are stopped only then.
    const int status = vedrikon::run_application(qt_argc, argv, course->facility());
    course->stop();
    return status;
}
