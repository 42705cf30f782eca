// Storage: loading a configuration of many learned ports (10,000, 30,000, 100,000), and
// what a database commit costs in each way of ending it: the journal deleted (FULL; EXTRA,
// which flushes the data folder after the deletion, as the program did before) and the
// journal truncated and flushed (FULL, as the program commits now).
//
// Runs in the working folder the runner gives it (on the machine's own disk, not a memory
// file system, so that a flush costs what it costs there).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "bench_output.h"
#include "model/app_state.h"
#include "storage/config_file.h"
#include "storage/device_schema.h"
#include "storage/sqlite_connection.h"
#include "storage/sqlite_transaction.h"

namespace vedrikon::bench {
namespace {

class NoSleep final : public Sleeper {
  public:
    void sleep_for(std::chrono::milliseconds) override {}
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds to load a file of `ports` learned IDs, median of three loads; the save after.
QJsonObject config_load(int ports) {
    QByteArray text = R"({"baud_rate": 9600, "actual_device_ids": {)";
    for (int i = 0; i < ports; ++i)
        text += (i ? ", \"" : "\"") + QByteArray("/dev/ttyUSB") + QByteArray::number(i) +
                "\": " + QByteArray::number(i % 15 + 1);
    text += R"(}, "base_year": 2025})";
    QDir().mkpath(QStringLiteral("data"));
    std::vector<double> loads;
    std::vector<double> saves;
    for (int round = 0; round < 3; ++round) {
        QFile file(QStringLiteral("data/config.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        file.close();
        AppState state;
        const SystemClock clock;
        NoSleep sleeper;
        ConfigFile config(state, clock, sleeper);
        QElapsedTimer timer;
        timer.start();
        config.load_config();
        loads.push_back(timer.nsecsElapsed() / 1e9);
        if (state.shared.read([](const SharedState& s) { return s.actual_device_ids.size(); }) !=
            static_cast<std::size_t>(ports))
            qFatal("the file did not load whole");
        timer.restart();
        config.save_config();
        saves.push_back(timer.nsecsElapsed() / 1e9);
    }
    return {{"ports", ports},
            {"bytes", static_cast<qint64>(text.size())},
            {"load_s", median(loads)},
            {"save_s", median(saves)}};
}

// Milliseconds a commit of one station's row takes, median over `commits`, with the given
// journal and synchronous modes.
double commit_ms(const char* modes, int commits) {
    QDir(QStringLiteral("data")).removeRecursively();
    QDir().mkpath(QStringLiteral("data"));
    SqliteConnection db(QStringLiteral("data/rfid_database.db"));
    db.execute(modes);
    db.execute(create_devices_table);
    db.execute(create_sync_logs_table);
    std::vector<double> each;
    for (int i = 0; i < commits; ++i) {
        QElapsedTimer timer;
        timer.start();
        SqliteTransaction transaction(db);
        db.execute(
            "INSERT INTO sync_logs (device_id, sync_time, seconds_time, unix_time, status, "
            "com_port) VALUES (13, '2026-12-19 09:00:00', 32400, 1000, 'success', 'COM3')");
        transaction.commit();
        each.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(each);
}

}  // namespace
}  // namespace vedrikon::bench

int main(int argc, char** argv) {
    using namespace vedrikon::bench;
    QCoreApplication app(argc, argv);
    QJsonArray loads;
    for (const int ports : {10'000, 30'000, 100'000}) loads.append(config_load(ports));
    constexpr int commits = 200;
    const double full =
        commit_ms("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", commits);
    const double extra =
        commit_ms("PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA", commits);
    const double truncate =
        commit_ms("PRAGMA journal_mode = TRUNCATE; PRAGMA synchronous = FULL", commits);
    write_figures({{"config_loads", loads},
                   {"commits", commits},
                   {"commit_full_ms", full},
                   {"commit_extra_ms", extra},
                   {"commit_truncate_full_ms", truncate}});
    return 0;
}
