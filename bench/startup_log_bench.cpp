// Start-up and results log: the real program (run_application, Qt serial ports) from
// process start to the first moment its event loop is idle, resident memory then, and
// 100,000 results-log entries posted by a worker thread the way synchronisation posts
// them, with the window left to repaint while they arrive.
//
// The runner takes the process start time just before it spawns this program; the
// program reports the wall-clock instant it became idle, so dynamic loading, Qt's
// initialisation and the whole start-up sequence are inside the figure.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "app/application.h"
#include "app/vedrikon_real_time.h"
#include "bench_output.h"
#include "devices/system_serial_facility.h"
#include "seams/posting_ui.h"

namespace vedrikon::bench {
namespace {

// The runner asks for the appends in one run only (0 measures start-up alone).
const int log_lines = qEnvironmentVariableIsSet("VEDRIKON_BENCH_LINES")
                          ? qEnvironmentVariableIntValue("VEDRIKON_BENCH_LINES")
                          : 100'000;

qint64 wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Counts paints of the results log while the entries arrive.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

VedrikonRealTime* find_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<VedrikonRealTime*>(widget)) return window;
    }
    return nullptr;
}

struct Run {
    QJsonObject figures;
    std::unique_ptr<PaintCounter> counter;
    std::shared_ptr<UiGate> gate;
    std::unique_ptr<PostingUi> posting;
    std::thread worker;
    QElapsedTimer appending;
    int applied = 0;
};

Run* run = nullptr;

void finish() {
    run->figures["log_append_lines"] = log_lines;
    run->figures["log_append_s"] = run->appending.nsecsElapsed() / 1e9;
    run->figures["log_append_paints"] = run->counter->paints;
    run->figures["rss_after_log_mb"] = status_mib("VmRSS");
    run->worker.join();
    write_figures(run->figures);
    QCoreApplication::exit(0);  // quit() would ask the close question
}

void start_appending(VedrikonRealTime& window) {
    auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("results_text"));
    run->counter = std::make_unique<PaintCounter>();
    log->viewport()->installEventFilter(run->counter.get());
    run->gate = std::make_shared<UiGate>(&window);
    run->posting = std::make_unique<PostingUi>(run->gate, window, window);
    run->appending.start();
    run->worker = std::thread([&window] {
        for (int i = 0; i < log_lines; ++i) {
            run->posting->add_result(
                QStringLiteral("   ✅ Устройство %1 синхронизирано: TIME_SYNC_OK:%2")
                    .arg(i % 13 + 1)
                    .arg(i));
        }
        // The last post runs after every entry is in: the log is complete then.
        run->gate->post([] { finish(); });
    });
}

void on_first_idle() {
    run->figures["idle_at_ns"] = QString::number(wall_ns());
    run->figures["rss_idle_mb"] = status_mib("VmRSS");
    VedrikonRealTime* window = find_window();
    if (window == nullptr) {
        run->figures["error"] = "no main window";
        write_figures(run->figures);
        QCoreApplication::exit(1);
        return;
    }
    if (log_lines > 0) {
        start_appending(*window);
    } else {
        write_figures(run->figures);
        QCoreApplication::exit(0);
    }
}

// Runs once the application object exists, before the window is built: waits for the
// first time the event loop has nothing left to do.
void install_idle_probe() {
    run = new Run;
    QTimer::singleShot(0, [] {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [connection] {
                QObject::disconnect(*connection);
                on_first_idle();
            });
    });
}

}  // namespace
}  // namespace vedrikon::bench

namespace {
void install_probe() {
    vedrikon::bench::install_idle_probe();
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(install_probe)

int main(int argc, char** argv) {
    vedrikon::SystemSerialFacility serial;
    return vedrikon::run_application(argc, argv, serial);
}
