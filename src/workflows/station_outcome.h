#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <vector>

#include "model/app_context.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon {

// The warning of sync all, the bulk update and the connection test when nothing is assigned.
QString no_assignments_warning();

// One assigned station as a workflow addresses it.
struct StationTarget {
    int device_id = 0;           // the roster station: its name, block and database row
    QString com_port;            // the port text as assigned or chosen, unrepaired
    std::optional<int> learned;  // what the station on that port reported about itself
    int send_id = 0;             // the ID put into the command: learned, else device_id
};

// The ID to send to a port is the one its station reported; a port nobody identified
// gets the station's own ID. Reads actual_device_ids under the state lock.
StationTarget station_target(const AppState& state, int device_id, const QString& com_port);

// Reads of the assignments for workers: each holds the state lock for that read only, so
// a change made on the UI thread meanwhile applies to the stations not yet reached.
std::optional<QString> assigned_port(const AppState& state, int device_id);
int assignment_count(const AppState& state);
std::vector<std::pair<int, QString>> assignments_snapshot(const AppState& state);

// The display names of stations, in the order given, separated by commas: the stations a
// run could not give the time, named so that none hides behind a count.
QString station_names(const std::vector<int>& device_ids);

// The stations of the course (route order) that have no assignment now.
std::vector<int> unassigned_stations(const AppState& state);

// What a station was actually sent: the values of the command written on the last
// attempt, or, when no command went out, the values read for the station beforehand.
SentTime sent_or(const SyncResult& result, const SentTime& read_before);

// The detail lines under a successful time-set, shared by single sync and sync all:
// port, ID used, ID from the reply, the time and base seconds sent, and the command.
void report_success_details(Reporter& reporter, const StationTarget& target,
                            const SyncResult& result, const SentTime& sent);

// An unexpected failure that ended a synchronisation worker: the "КРИТИЧНА ГРЕШКА" line in
// the log and the message on the console, prefixed with the worker's name.
void report_critical_error(Reporter& reporter, const QString& worker, const std::exception& error);

// Records an outcome in the database: a success with the values sent and the ID sent,
// a failure (when failures are recorded at all) as an error row of the station.
void record_outcome(const AppContext& ctx, const StationTarget& target, const SyncResult& result,
                    const SentTime& sent, bool record_failure);

}  // namespace vedrikon
