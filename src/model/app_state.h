#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/config_document.h"
#include "model/guarded.h"
#include "model/ordered_map.h"
#include "model/time_base.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// What identification learned about one roster station.
struct DiscoveryRecord {
    QString port;                          // listed name, not repaired
    std::optional<QString> serial_number;  // as listed
    QString vid_pid;                       // "{vid}:{pid}" in decimal, or "N/A"
    QString method = QStringLiteral("auto_discover");
    int actual_id = 0;
};

// What the UI thread changes while a worker may read it. Reached only through
// AppState::shared, with its lock held.
struct SharedState {
    std::map<QString, PortInfo> port_details;           // port name -> listing record
    OrderedMap<QString, int> actual_device_ids;         // listed port name -> reported ID
    std::map<int, DiscoveryRecord> discovered_devices;  // roster ID -> last run's record
    OrderedMap<int, QString> device_assignments;        // device ID -> port, first-assignment order
    ConfigDocument config;                              // working copy of data/config.json
    int max_retries = 3;
    // In the system's zone; the controller sets it again in its clock's zone.
    TimeBase time_base =
        TimeBase::for_year(TimeBase::default_year, SystemClock{}).value_or(TimeBase{});
};

// All in-memory state of the application. The UI thread changes it; a worker reads the
// shared part through `shared`, whose lock is held for that read only (never across a
// sleep, an exchange or a database use).
struct AppState {
    Guarded<SharedState> shared;

    // UI thread only.
    QStringList available_ports;  // repaired names of the last scan, no duplicates
    bool cyrillic_font_registered = false;

    // Fixed.
    const int retry_delay = 2;
    const bool debug_mode = true;
    const QString db_path = QStringLiteral("data/rfid_database.db");
    const QString config_path = QStringLiteral("data/config.json");

    // Set by the close handler, read by the synchronise-all worker before each station.
    std::atomic<bool> sync_stopped{false};

    // Locked snapshots for readers on any thread.
    TimeBase current_time_base() const;
    std::optional<int> learned_id(const QString& port) const;
    int baud_rate() const;  // the configured baud_rate, 9600 when absent or unusable
    int retries() const;
    // Replaces the time base as one pair under the lock.
    void set_time_base(const TimeBase& base);
};

}  // namespace vedrikon
