#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/qt_serial_facility.h"
#include "seams/serial_facility.h"

namespace vedrikon::sim {

class SimulatedStation;

// A serial facility whose listing is made up (Windows-style names and USB fields over
// pseudo-terminals, which QSerialPortInfo does not list) and whose ports are opened by
// the real Qt serial code on the terminal's path. The listing follows the order in which
// ports were added; a port whose station has been unplugged is no longer listed.
class SimulatedFacility final : public SerialFacility {
  public:
    // Opens through `opener` (normally a QtSerialFacility) instead of the built-in one.
    explicit SimulatedFacility(SerialFacility& opener);
    SimulatedFacility();

    // Lists `info` and opens `path` under its name; `station`, when given, tells whether
    // the port is still plugged in. The station must outlive this facility's use.
    void add_port(const PortInfo& info, const QString& path,
                  const SimulatedStation* station = nullptr);

    std::vector<PortInfo> list_ports() override;
    // The port listed under `name`, or under a name that repairs to the same name (the tool
    // opens "COM7" for a listed "СОМ7"), opened on its path; any other name is passed to
    // the Qt facility as it is, which reports it missing in its own words.
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;

    // The path a listed name opens, or an empty text.
    QString path_of(const QString& name) const;

  private:
    struct Port {
        PortInfo info;
        QString path;
        const SimulatedStation* station;
    };
    const Port* find(const QString& name) const;

    QtSerialFacility qt_;
    SerialFacility& opener_;
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
};

}  // namespace vedrikon::sim
