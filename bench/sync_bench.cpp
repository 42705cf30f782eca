// The synchronisation workflows over thirteen stations through the real Qt serial code,
// with real waits (the stations' course: bench_course.h; vedrikon_bench_sync runs them on
// the demo's simulated stations, vedrikon_bench_board_sync on our station firmware on
// emulated boards): single sync of
// the start station, the synchronise-all worker's walk (timed against the floor of its
// fixed waits, with the waits that time each command to its second counted apart) and
// the bulk update with the UI thread's sleeper; after each, every station's clock
// against the computer's, in milliseconds. A pseudo-terminal passes a command on at once
// where a serial line takes its transmission time, so a simulated station reads about the
// line's lead ahead (some 30 ms at 9600 baud); an emulated board's line spends it.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench_course.h"
#include "bench_output.h"
#include "control/ui_sleeper.h"
#include "model/app_context.h"
#include "model/roster.h"
#include "seams/text_locale.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/silent_ui.h"
#include "workflows/bulk_update.h"
#include "workflows/single_sync.h"
#include "workflows/sync_all.h"

namespace vedrikon::bench {
namespace {

// Passes every wait on and adds up how long they were asked to be.
class TallyingSleeper final : public Sleeper {
  public:
    explicit TallyingSleeper(Sleeper& inner) : inner_(inner) {}
    void sleep_for(std::chrono::milliseconds duration) override {
        total_ += duration;
        inner_.sleep_for(duration);
    }
    std::chrono::milliseconds total() const { return total_; }
    void reset() { total_ = {}; }

  private:
    Sleeper& inner_;
    std::chrono::milliseconds total_{0};
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace
}  // namespace vedrikon::bench

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    using namespace vedrikon;
    using namespace vedrikon::bench;
    QCoreApplication app(argc, argv);
    QDir().mkpath(QStringLiteral("data"));

    const std::unique_ptr<BenchCourse> course = make_bench_course();
    AppState state;
    testing::SilentUi ui;
    SystemClock clock;
    OsClockState clock_state;
    WorkerSleeper worker_sleeper;
    TallyingSleeper sleeper(worker_sleeper);
    ConfigFile config_file(state, clock, worker_sleeper);
    DeviceDatabase database(state, clock);
    database.setup_database(ui);
    const AppContext ctx{
        state, ui, ui, ui, sleeper, clock, clock_state, course->facility(), config_file, database};

    std::vector<int> route;
    for (int id : all_devices) {
        if (!course->port_name(id).isEmpty()) route.push_back(id);
    }
    for (int id : route)
        state.shared.write(
            [&](SharedState& s) { s.device_assignments.set(id, course->port_name(id)); });

    // Every station's clock against the computer's, right after a workflow.
    auto clock_figures = [&](const QString& workflow, const std::vector<int>& stations) {
        std::vector<double> offsets;
        QJsonArray per_station;
        for (int id : stations) {
            const auto offset_ms = course->clock_offset_ms(id);
            QJsonObject station;
            station["id"] = id;
            if (offset_ms) {
                offsets.push_back(std::abs(*offset_ms));
                station["offset_ms"] = *offset_ms;
            }
            per_station.append(station);
        }
        QJsonObject result;
        result["clocks_set"] = static_cast<int>(offsets.size());
        result["stations"] = static_cast<int>(stations.size());
        result["max_ms"] = offsets.empty() ? -1 : *std::max_element(offsets.begin(), offsets.end());
        result["median_ms"] = median(offsets);
        result["per_station"] = per_station;
        return std::pair{workflow, result};
    };

    QJsonObject figures;
    QJsonObject clocks;

    // Single sync: the start station alone.
    perform_single_sync_thread(ctx, route.front(), course->port_name(route.front()));
    {
        auto [name, result] = clock_figures(QStringLiteral("single_sync"), {route.front()});
        clocks[name] = result;
    }

    // Sync all: the worker's walk, timed against the floor of its fixed waits.
    QElapsedTimer walk;
    sleeper.reset();
    walk.start();
    perform_sync_thread(ctx);
    const double wall = walk.nsecsElapsed() / 1e9;
    const double floor = route.size() * 5.0 + (route.size() - 1) * 2.0;
    // Every wait beyond the fixed ones is the wait that times a command to its second.
    const double waited = std::chrono::duration<double>(sleeper.total()).count();
    const double added_wait_per_station = (waited - floor) / static_cast<double>(route.size());
    {
        auto [name, result] = clock_figures(QStringLiteral("sync_all"), route);
        clocks[name] = result;
    }

    // The bulk update, on the UI thread's path with its sleeper. It makes one attempt per
    // station, so over slow starters it has nothing to measure but their failures.
    if (!course->has_slow_starters()) {
        UiSleeper ui_sleeper;
        update_all_devices_time(ctx.with_worker_ui(ui, ui, ui_sleeper));
        auto [name, result] = clock_figures(QStringLiteral("bulk_update"), route);
        clocks[name] = result;
    }

    figures["stations"] = static_cast<int>(route.size());
    figures["slow_starters"] = course->has_slow_starters();
    figures["wall_s"] = wall;
    figures["floor_s"] = floor;
    figures["overhead_percent"] = (wall - floor) / floor * 100.0;
    figures["waited_s"] = waited;
    figures["added_wait_per_station_s"] = added_wait_per_station;
    figures["clocks"] = clocks;
    figures["line"] = course->line_figures();
    write_figures(figures);
    return 0;
}
