// The synchronisation workflows over the thirteen simulated stations of the demo course,
// on pseudo-terminals through the real Qt serial code, with real waits: single sync of
// the start station, the synchronise-all worker's walk (timed against the floor of its
// fixed waits) and the bulk update; after each, every station's clock against the
// computer's.

#include "bench_output.h"
#include "model/app_context.h"
#include "model/roster.h"
#include "sim/demo_course.h"
#include "sim/simulated_station.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "workflows/bulk_update.h"
#include "workflows/single_sync.h"
#include "workflows/sync_all.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace vedrikon::bench {
namespace {

// Takes every report and answers every question with yes; shows nothing.
class QuietUi final : public Reporter, public View, public Prompter {
public:
    void add_result(const QString&) override {}
    void set_status(const QString&, StatusColor) override {}
    void start_progress() override {}
    void stop_progress() override {}
    void show_info(const QString&, const QString&) override {}
    void show_warning(const QString&, const QString&) override {}
    void show_error(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return true; }
    bool ask_ok_cancel(const QString&, const QString&) override { return true; }
    QString ask_save_file_name(const SaveFileRequest&) override { return {}; }
    void set_port_lines(const QStringList&) override {}
    void set_ports_count(int) override {}
    void set_port_choices(const QStringList&) override {}
    void set_discovered_text(const QString&) override {}
    void set_assignments_text(const QString&) override {}
    void show_statistics(const Statistics&) override {}
    void set_single_device_info(const QString&, StatusColor) override {}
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
    using namespace vedrikon;
    using namespace vedrikon::bench;
    QCoreApplication app(argc, argv);
    QDir().mkpath(QStringLiteral("data"));

    sim::DemoCourse course;
    AppState state;
    QuietUi ui;
    SystemClock clock;
    WorkerSleeper sleeper;
    ConfigFile config_file(state);
    DeviceDatabase database(state, clock);
    database.setup_database(ui);
    const AppContext ctx{state, ui, ui, ui, sleeper, clock, course.facility(), config_file, database};

    std::vector<int> route;
    for (int id : all_devices) {
        if (!course.port_name(id).isEmpty()) route.push_back(id);
    }
    for (int id : route) state.shared.write([&](SharedState& s) { s.device_assignments.set(id, course.port_name(id)); });

    // Every station's clock against the computer's, right after a workflow.
    auto clock_figures = [&](const QString& workflow, const std::vector<int>& stations) {
        std::vector<double> offsets;
        QJsonArray per_station;
        for (int id : stations) {
            const auto offset = course.station(id)->clock_offset_seconds();
            QJsonObject station;
            station["id"] = id;
            if (offset) {
                offsets.push_back(std::abs(*offset));
                station["offset_s"] = *offset;
            }
            per_station.append(station);
        }
        QJsonObject result;
        result["clocks_set"] = static_cast<int>(offsets.size());
        result["stations"] = static_cast<int>(stations.size());
        result["max_s"] = offsets.empty() ? -1 : *std::max_element(offsets.begin(), offsets.end());
        result["median_s"] = median(offsets);
        result["per_station"] = per_station;
        return std::pair{workflow, result};
    };

    QJsonObject figures;
    QJsonObject clocks;

    // Single sync: the start station alone.
    perform_single_sync_thread(ctx, route.front(), course.port_name(route.front()));
    {
        auto [name, result] = clock_figures(QStringLiteral("single_sync"), {route.front()});
        clocks[name] = result;
    }

    // Sync all: the worker's walk, timed against the floor of its fixed waits.
    QElapsedTimer walk;
    walk.start();
    perform_sync_thread(ctx);
    const double wall = walk.nsecsElapsed() / 1e9;
    const double floor = route.size() * 5.0 + (route.size() - 1) * 2.0;
    {
        auto [name, result] = clock_figures(QStringLiteral("sync_all"), route);
        clocks[name] = result;
    }

    // The bulk update, on the UI thread's path.
    update_all_devices_time(ctx);
    {
        auto [name, result] = clock_figures(QStringLiteral("bulk_update"), route);
        clocks[name] = result;
    }

    figures["stations"] = static_cast<int>(route.size());
    figures["wall_s"] = wall;
    figures["floor_s"] = floor;
    figures["overhead_percent"] = (wall - floor) / floor * 100.0;
    figures["clocks"] = clocks;
    write_figures(figures);
    return 0;
}
