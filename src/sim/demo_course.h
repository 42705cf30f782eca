#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "sim/simulated_facility.h"
#include "sim/simulated_station.h"
#include "sim/station_config.h"

namespace vedrikon::sim {

// A serial device or terminal that exists outside the course, listed under a chosen name.
struct ExternalPort {
    QString name;  // the listed name, e.g. COM20
    QString path;  // e.g. /dev/ttyUSB0 or a socat terminal
};

// What a course is made of.
struct CourseOptions {
    // One station per entry, in the order of `course_station_ids()` by default.
    std::vector<StationConfig> stations;
    // List station 14's port as "СОМ7" written with Cyrillic С, О, М instead of "COM7".
    bool cyrillic_port = true;
    std::vector<ExternalPort> external_ports;
    // How the stations are reached: pseudo-terminals where the system has them.
    StationTransport transport = native_station_transport();

    // The full course: the thirteen writers, all healthy.
    static CourseOptions full();
    // The StationConfig of `id`, or nullptr when the course has no such station.
    StationConfig* station(int id);
};

// The thirteen writer IDs: 13, 1-10, 14, 15.
std::vector<int> course_station_ids();

// A course of simulated stations, each on its own line, and the facility that lists them. Ports get
// Windows-style names in a listing order unrelated to the IDs (COM12 holds the start, COM3 station
// 7, COM10 station 1, ...), and USB fields of the adapters such stations carry: FTDI FT232R, CH340
// (no serial number) and Arduino Uno boards (20-character serial numbers). External ports are
// listed after the stations. Destruction stops every station.
class DemoCourse {
  public:
    explicit DemoCourse(const CourseOptions& options = CourseOptions::full());
    DemoCourse(const CourseOptions& options, SerialFacility& opener);
    ~DemoCourse();
    DemoCourse(const DemoCourse&) = delete;
    DemoCourse& operator=(const DemoCourse&) = delete;

    SimulatedFacility& facility() { return *facility_; }
    // The station meant to carry `id` (its StationConfig::id), or nullptr.
    SimulatedStation* station(int id) const;
    const std::vector<std::unique_ptr<SimulatedStation>>& stations() const { return stations_; }
    // The listed port name of the station meant to carry `id`, or an empty text.
    QString port_name(int id) const;
    // Stops every station (also done by the destructor).
    void stop();

  private:
    void build(const CourseOptions& options);

    std::unique_ptr<SimulatedFacility> facility_;
    std::vector<std::unique_ptr<SimulatedStation>> stations_;
    std::vector<QString> port_names_;  // parallel to stations_
};

}  // namespace vedrikon::sim
