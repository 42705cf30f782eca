#pragma once

#include <gtest/gtest.h>

#include <QDir>

#include "storage/sqlite_connection.h"
#include "support/database_rows.h"
#include "support/qstring_printer.h"
#include "support/shared_snapshot.h"
#include "support/test_context.h"
#include "workflows/worker_starter.h"

namespace vedrikon::testing {

// Runs a worker body at once on the calling thread, with the test's own context: the
// whole run is then as deterministic as the scripted stations and the virtual clock.
class InlineWorkers final : public WorkerStarter {
  public:
    explicit InlineWorkers(const AppContext& ctx) : ctx_(ctx) {}
    void start_worker(WorkerBody body) override {
        ++started;
        body(ctx_);
    }
    int started = 0;

  private:
    const AppContext& ctx_;
};

// State, scripted stations, a virtual clock and a recording UI, in a temporary working
// folder (the stores keep their files below the current directory).
class WorkflowTest : public ::testing::Test, protected TestContext {
  protected:
    WorkflowTest() { database.setup_database(ui); }

    // Lists the ports (as a scan would have) and learns the given IDs.
    void add_station(const QString& port, ScriptedSerial::Station station,
                     std::optional<int> learned = std::nullopt) {
        serial.add_port(port_info(port), std::move(station));
        state.available_ports.append(port);
        if (learned)
            state.shared.write([&](SharedState& s) { s.actual_device_ids.set(port, *learned); });
    }
    void assign(int device_id, const QString& port) {
        state.shared.write([&](SharedState& s) { s.device_assignments.set(device_id, port); });
    }

    std::vector<std::pair<int, QString>> assignments_snapshot_for_test() const {
        const SharedState shared = shared_snapshot(state);
        return {shared.device_assignments.begin(), shared.device_assignments.end()};
    }
    int assignment_count_for_test() const {
        return static_cast<int>(shared_snapshot(state).device_assignments.size());
    }

  public:
    static std::vector<QStringList> rows(const char* sql) { return database_rows(sql); }
    // The sync_logs rows as "device|status|seconds|unix|port|error".
    static QStringList sync_log_rows() {
        QStringList lines;
        for (const QStringList& row :
             rows("SELECT device_id, status, seconds_time, unix_time, com_port, error_message "
                  "FROM sync_logs ORDER BY id")) {
            lines << row.join('|');
        }
        return lines;
    }

  protected:
    // Lines logged, as one text per add_result call.
    bool logged(const QString& message) const { return ui.log.contains(message); }
    int index_of(const QString& message, int from = 0) const {
        return ui.log.indexOf(message, from);
    }

    InlineWorkers workers{ctx};
};

// The computer's clock states and the log line each gives (none when unknown).
struct ClockStateCase {
    const char* name;
    ClockStatus status;
    std::optional<QString> line;
};
inline std::vector<ClockStateCase> clock_state_cases() {
    using namespace std::chrono_literals;
    return {
        {"synchronised",
         {ClockSync::synchronised, 3ms},
         QStringLiteral("🛰️ Часовникът на компютъра е синхронизиран с точно време (±3 ms)")},
        {"unsynchronised",
         {ClockSync::unsynchronised, std::nullopt},
         QStringLiteral("⚠️ Часовникът на компютъра НЕ е синхронизиран с точно време — станциите "
                        "ще получат неговото време")},
        {"unknown", {ClockSync::unknown, std::nullopt}, std::nullopt},
    };
}

// A station that confirms every time-set with the ID it was sent.
inline ScriptedSerial::Station confirming_station() {
    ScriptedSerial::Station station;
    station.on_write = [](const QByteArray& written) {
        const QList<QByteArray> fields = written.trimmed().split(':');
        return fields.size() == 4 ? QByteArray("TIME_SYNC_OK:") + fields[2] + ":OK\r\n"
                                  : QByteArray();
    };
    return station;
}

// A station that is listed and opens but never answers.
inline ScriptedSerial::Station silent_station() {
    return ScriptedSerial::Station{};
}

}  // namespace vedrikon::testing
