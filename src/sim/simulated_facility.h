#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/system_serial_facility.h"
#include "seams/serial_facility.h"

namespace vedrikon::sim {

class SimulatedStation;

// A serial facility whose listing is made up (Windows-style names and USB fields over
// simulated stations, which QSerialPortInfo does not list). A station's port is opened on
// the station's line (a pseudo-terminal through the real Qt serial code, or the cable
// inside the program); any other port by the Qt facility on its path. The listing follows
// the order in which ports were added; a port whose station has been unplugged is no
// longer listed.
class SimulatedFacility final : public SerialFacility {
  public:
    // Opens through `opener` (normally a SystemSerialFacility) instead of the built-in one.
    explicit SimulatedFacility(SerialFacility& opener);
    SimulatedFacility();

    // Lists `info` for an existing device or terminal at `path`.
    void add_port(const PortInfo& info, const QString& path);
    // Lists `info` for a station, opened on the station's line. The station must outlive
    // this facility's use.
    void add_port(const PortInfo& info, const SimulatedStation& station);

    std::vector<PortInfo> list_ports() override;
    // The port listed under `name`, or under a name that repairs to the same name (the tool
    // opens "COM7" for a listed "СОМ7"); any other name is passed to the Qt facility as it
    // is, which reports it missing in its own words.
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;

    // Where a listed name leads (a path, or the station's note), or an empty text.
    QString path_of(const QString& name) const;

  private:
    struct Port {
        PortInfo info;
        QString path;
        const SimulatedStation* station;
    };
    const Port* find(const QString& name) const;

    SystemSerialFacility qt_;
    SerialFacility& opener_;
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
};

}  // namespace vedrikon::sim
