#pragma once

#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/fault_mode.h"
#include "sim/simulated_station.h"

namespace vedrikon::wine {

// A station the server serves, as it was announced.
struct ServedStation {
    QString port;  // the course's listed name
    int id = 0;
    sim::FaultMode fault = sim::FaultMode::none;  // as asked for on the command line
    const sim::SimulatedStation* station = nullptr;
};

// Writes what the served stations have seen to one JSON file, whole: a side file beside it
// is written and renamed over it, so a reader never sees a partial file.
//   {"taken_at_ms": ..., "stations": [{"port", "device", "id", "fault", "opens", "restarts",
//    "unplugged", "received" (bytes as Latin-1), "clock_offset_ms" (or null)}, ...]}
class SnapshotWriter {
  public:
    // A snapshot is written even when nothing changed once it is this old.
    static constexpr std::chrono::seconds refresh_after{1};

    SnapshotWriter(std::string path, std::vector<ServedStation> stations);

    // Writes a snapshot if anything changed since the last one, or it is `refresh_after`
    // old. Throws std::runtime_error when the file cannot be written.
    void write_if_due();
    // Writes a snapshot now. Throws std::runtime_error.
    void write();

  private:
    nlohmann::ordered_json stations_now() const;
    void write_file(const nlohmann::ordered_json& stations);

    std::string path_;
    std::vector<ServedStation> stations_;
    nlohmann::ordered_json last_stations_;
    std::chrono::steady_clock::time_point last_written_;
};

}  // namespace vedrikon::wine
