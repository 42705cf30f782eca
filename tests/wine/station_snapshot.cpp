/*
 * Turns the live state of simulated stations into JSON and puts it in place of the previous
 * snapshot on disk. Both public entry points build the station list first and hand it to
 * write_file, which adds the time and swaps the file. write_if_due compares that list with the
 * last one written and may stop there. The list and its time are remembered only after the rename
 * succeeds, so a failed write leaves the snapshot due again on the next call.
 */
#include "station_snapshot.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace vedrikon::wine {

namespace {

std::int64_t unix_ms_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SnapshotWriter::SnapshotWriter(std::string path, std::vector<ServedStation> stations)
    : path_(std::move(path)), stations_(std::move(stations)) {}

nlohmann::ordered_json SnapshotWriter::stations_now() const {
    auto list = nlohmann::ordered_json::array();
    for (const ServedStation& served : stations_) {
        const sim::SimulatedStation& station = *served.station;
        nlohmann::ordered_json entry;
        entry["port"] = served.port.toStdString();
        entry["device"] = station.path().toStdString();
        entry["id"] = served.id;
        entry["fault"] = sim::fault_mode_name(served.fault).toStdString();
        entry["opens"] = station.opens();
        entry["restarts"] = station.restarts();
        entry["unplugged"] = station.unplugged();
        // Latin-1 gives each byte a character of its own, so the string is valid UTF-8 whatever
        // was received; dump throws on anything else.
        entry["received"] = QString::fromLatin1(station.received()).toStdString();
        // To the microsecond: the offset is recomputed from the clock each time, and its
        // last digits would otherwise count as a change in every snapshot.
        if (const auto offset = station.clock_offset_ms()) {
            entry["clock_offset_ms"] = std::round(*offset * 1000.0) / 1000.0;
        } else {
            entry["clock_offset_ms"] = nullptr;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

void SnapshotWriter::write_if_due() {
    nlohmann::ordered_json stations = stations_now();
    // The list holds no timestamp, since write_file adds taken_at_ms later; with it, no two
    // snapshots would be equal. Before the first write last_stations_ is JSON null, which differs
    // even from an empty array, so the first call writes.
    if (stations == last_stations_ &&
        std::chrono::steady_clock::now() - last_written_ < refresh_after) {
        return;
    }
    write_file(stations);
}

void SnapshotWriter::write() {
    write_file(stations_now());
}

void SnapshotWriter::write_file(const nlohmann::ordered_json& stations) {
    nlohmann::ordered_json snapshot;
    snapshot["taken_at_ms"] = unix_ms_now();
    snapshot["stations"] = stations;
    const std::string side = path_ + ".partial";
    {
        std::ofstream file(side, std::ios::binary | std::ios::trunc);
        file << snapshot.dump(2) << '\n';
        // Closing flushes the buffer, so a full disk shows in the stream state before the rename.
        file.close();
        if (!file) {
            std::remove(side.c_str());
            throw std::runtime_error("cannot write " + side);
        }
    }
    if (std::rename(side.c_str(), path_.c_str()) != 0) {
        // The error text is taken before std::remove, which may overwrite errno.
        const std::string error = std::strerror(errno);
        std::remove(side.c_str());
        throw std::runtime_error("cannot replace " + path_ + ": " + error);
    }
    last_stations_ = stations;
    last_written_ = std::chrono::steady_clock::now();
}

}  // namespace vedrikon::wine
