/*
 * Keeps a mutex-guarded table of ports and routes each open by it. A port backed by a station goes
 * through the station's connect(), which is handed the opener; a port with only a path goes
 * straight to the opener. Entries are never removed, so an unplugged station's port leaves the
 * listing but is still found by name.
 */
#include "sim/simulated_facility.h"

#include "devices/port_names.h"
#include "sim/simulated_station.h"

namespace vedrikon::sim {

SimulatedFacility::SimulatedFacility(SerialFacility& opener) : opener_(opener) {}

SimulatedFacility::SimulatedFacility() : opener_(qt_) {}

void SimulatedFacility::add_port(const PortInfo& info, const QString& path) {
    std::lock_guard lock(mutex_);
    ports_.push_back(Port{info, path, nullptr});
}

void SimulatedFacility::add_port(const PortInfo& info, const SimulatedStation& station) {
    std::lock_guard lock(mutex_);
    ports_.push_back(Port{info, station.path(), &station});
}

std::vector<PortInfo> SimulatedFacility::list_ports() {
    std::lock_guard lock(mutex_);
    std::vector<PortInfo> listed;
    for (const Port& port : ports_) {
        if (port.station && port.station->unplugged()) continue;
        listed.push_back(port.info);
    }
    return listed;
}

// The caller must hold mutex_, and the pointer is good only while it does, since add_port can move
// the entries. An exact match anywhere wins over an earlier port whose name merely repairs to the
// same one.
const SimulatedFacility::Port* SimulatedFacility::find(const QString& name) const {
    for (const Port& port : ports_) {
        if (port.info.device == name) return &port;
    }
    const QString repaired = fix_com_name(name);
    for (const Port& port : ports_) {
        if (fix_com_name(port.info.device) == repaired) return &port;
    }
    return nullptr;
}

QString SimulatedFacility::path_of(const QString& name) const {
    std::lock_guard lock(mutex_);
    const Port* port = find(name);
    return port ? port->path : QString();
}

std::unique_ptr<SerialLink> SimulatedFacility::open(const QString& name,
                                                    const SerialSettings& settings) {
    QString path;
    const SimulatedStation* station = nullptr;
    {
        // Copied out under the lock, which is released before opening, so a slow open does not
        // hold up list_ports.
        std::lock_guard lock(mutex_);
        if (const Port* port = find(name)) {
            path = port->path;
            station = port->station;
        }
    }
    if (station) return station->connect(name, settings, opener_);
    return opener_.open(path.isEmpty() ? name : path, settings);
}

}  // namespace vedrikon::sim
