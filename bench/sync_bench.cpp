// Synchronisation over the thirteen simulated stations of the demo course, on pseudo-
// terminals through the real Qt serial code, with real waits: the walk the synchronise-
// all worker makes (route order, one time-set exchange per station with its retries, the
// outcome recorded, a 2 s pause when another station follows). Wall time against the
// floor of its fixed waits, then every station's clock against the computer's.

#include "bench_output.h"
#include "devices/time_set_exchange.h"
#include "model/app_context.h"
#include "model/roster.h"
#include "sim/demo_course.h"
#include "sim/simulated_station.h"
#include "storage/config_file.h"
#include "storage/device_database.h"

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
    void set_status(const QString&, const QString&) override {}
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
    void set_stats_text(const QString&) override {}
    void set_single_device_info(const QString&, const QString&) override {}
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

    QJsonObject figures;
    QElapsedTimer walk;
    walk.start();
    int successes = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const int id = route[i];
        const SyncResult result = sync_single_device_with_retry(ctx, id, course.port_name(id));
        if (result.success && result.sent) {
            ++successes;
            database.update_device_in_db(ui, id, course.port_name(id), result.device_info,
                                         result.sent->time_seconds, result.sent->unix_time);
        } else {
            database.log_sync_error(id, course.port_name(id), 0, 0, result.error);
        }
        if (i + 1 < route.size()) sleeper.sleep_for(std::chrono::seconds(state.retry_delay));
    }
    const double wall = walk.nsecsElapsed() / 1e9;
    const double floor = route.size() * 5.0 + (route.size() - 1) * 2.0;

    std::vector<double> offsets;
    QJsonArray per_station;
    for (int id : route) {
        const auto offset = course.station(id)->clock_offset_seconds();
        QJsonObject station;
        station["id"] = id;
        if (offset) {
            offsets.push_back(std::abs(*offset));
            station["offset_s"] = *offset;
        }
        per_station.append(station);
    }
    figures["stations"] = static_cast<int>(route.size());
    figures["successes"] = successes;
    figures["wall_s"] = wall;
    figures["floor_s"] = floor;
    figures["overhead_percent"] = (wall - floor) / floor * 100.0;
    figures["clock_offset_max_s"] = offsets.empty() ? -1 : *std::max_element(offsets.begin(), offsets.end());
    figures["clock_offset_median_s"] = median(offsets);
    figures["clocks_set"] = static_cast<int>(offsets.size());
    figures["per_station"] = per_station;
    write_figures(figures);
    return 0;
}
