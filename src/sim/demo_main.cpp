// vedrikon-demo: the application on a course of simulated stations.

#include <pthread.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include "app/application.h"
#include "sim/demo_course.h"
#include "sim/demo_options.h"

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Ctrl+C, a closed terminal or a kill end the event loop (status 128 + signal) and the
// stations are shut down as after the window closes, so no terminal or lock file stays.
// The signals are blocked in every thread and taken by one waiting thread instead.
class SignalQuitter {
  public:
    SignalQuitter() {
        sigemptyset(&signals_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals_, signal);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        waiter_ = std::thread([this] {
            for (;;) {
                int signal = 0;
                if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) return;
                // exit(), not quit(): quit() would ask the window, whose close question
                // nobody at a terminal that sent a signal is there to answer.
                if (QCoreApplication* app = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(
                        app, [signal] { QCoreApplication::exit(128 + signal); },
                        Qt::QueuedConnection);
                }
            }
        });
    }
    ~SignalQuitter() {
        pthread_kill(waiter_.native_handle(), SIGUSR1);
        waiter_.join();
    }

  private:
    sigset_t signals_;
    std::thread waiter_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vedrikon::sim;
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    DemoOptions options;
    try {
        options = parse_demo_options(arguments);
    } catch (const DemoUsageError& error) {
        print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                          .arg(program, error.message()));
        return 2;
    }
    if (options.help) {
        print(stdout, demo_usage(program));
        return 0;
    }

    SignalQuitter quitter;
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
    const int status = vedrikon::run_application(qt_argc, argv, course->facility());
    course->stop();
    return status;
}
