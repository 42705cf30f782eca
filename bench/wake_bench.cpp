// How late the program's waits end: the worker sleeper on a thread of its own and the UI
// sleeper on a thread running an event loop (a clock timer ticking, log lines posted to
// it), each on an idle machine and with every core kept busy by spinning threads; the
// coarse Qt timer the UI sleeper used before is measured beside them. Lateness is the
// moment a wait returned minus the moment it was asked to end.

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "bench_output.h"
#include "control/ui_sleeper.h"
#include "seams/clock.h"
#include "seams/text_locale.h"

namespace vedrikon::bench {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The lengths asked for, in turn: a settle wait, alignment waits, a pause.
const std::vector<std::chrono::milliseconds> lengths = {1000ms, 968ms, 7ms, 333ms, 51ms, 0ms};
constexpr int rounds = 3;

// The UI sleeper as it was: the event loop until a coarse timer fires.
class CoarseUiSleeper final : public Sleeper {
  public:
    void sleep_for(std::chrono::milliseconds duration) override {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
};

// Lateness of every wait, in milliseconds.
std::vector<double> lateness_of(Sleeper& sleeper) {
    std::vector<double> late;
    for (int round = 0; round < rounds; ++round) {
        for (const auto length : lengths) {
            const Steady::time_point target = Steady::now() + length;
            sleeper.sleep_for(length);
            late.push_back(
                std::chrono::duration<double, std::milli>(Steady::now() - target).count());
        }
    }
    return late;
}

QJsonObject summary(std::vector<double> late) {
    std::sort(late.begin(), late.end());
    QJsonObject figures;
    figures["waits"] = static_cast<int>(late.size());
    figures["min_ms"] = late.front();
    figures["median_ms"] = late[late.size() / 2];
    figures["p90_ms"] = late[late.size() * 9 / 10];
    figures["max_ms"] = late.back();
    return figures;
}

// Spinning threads, one more than there are cores, for as long as the object lives.
class BusyMachine {
  public:
    BusyMachine() {
        const unsigned spinners = std::max(1u, std::thread::hardware_concurrency()) + 1;
        for (unsigned i = 0; i < spinners; ++i) {
            threads_.emplace_back([this] {
                volatile std::uint64_t sink = 0;
                while (!stop_) sink = sink + 1;
            });
        }
    }
    ~BusyMachine() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

QJsonObject measure_all() {
    QJsonObject result;
    // The UI thread's usual traffic while it waits: the window's clock and posted lines.
    QTimer clock_tick;
    clock_tick.setInterval(1000);
    QObject::connect(&clock_tick, &QTimer::timeout, [] {});
    clock_tick.start();
    QTimer log_lines;
    log_lines.setInterval(20);
    QObject::connect(&log_lines, &QTimer::timeout, [] {
        volatile double sum = 0;
        for (int i = 0; i < 20000; ++i) sum = sum + i;  // laying out a few lines
    });
    log_lines.start();

    UiSleeper ui_sleeper;
    CoarseUiSleeper coarse_ui_sleeper;
    result["ui_sleeper"] = summary(lateness_of(ui_sleeper));
    result["coarse_qt_timer"] = summary(lateness_of(coarse_ui_sleeper));

    std::vector<double> worker_late;
    std::thread worker([&] {
        WorkerSleeper worker_sleeper;
        worker_late = lateness_of(worker_sleeper);
    });
    worker.join();
    result["worker_sleeper"] = summary(worker_late);
    return result;
}

}  // namespace
}  // namespace vedrikon::bench

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    using namespace vedrikon::bench;
    QCoreApplication app(argc, argv);
    QJsonObject figures;
    figures["idle"] = measure_all();
    {
        const BusyMachine busy;
        figures["loaded"] = measure_all();
    }
    write_figures(figures);
    return 0;
}
