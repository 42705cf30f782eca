/*
 * Turns a list of station settings into simulated stations, each listed by a facility under a
 * Windows-style port name. build() does the work for both constructors: it orders the stations by
 * slot, creates each one, registers it with the facility and records its name. stations_ and
 * port_names_ grow together, so that one index fits both, which port_name() depends on. stop()
 * serves the destructor as well as the failure path of build().
 */
#include "sim/demo_course.h"

#include <array>

namespace vedrikon::sim {

namespace {

// Which port each writer sits on, in the order the ports are listed.
struct Slot {
    const char16_t* port;
    int station_id;
};
// A station's place in this table decides its place in the listing, whatever the order of the
// options. The names end at COM15, so numbering for other stations can start at 16 without a
// clash.
constexpr std::array<Slot, 13> course_slots{{
    {u"COM12", 13},
    {u"COM3", 7},
    {u"COM10", 1},
    {u"COM7", 14},
    {u"COM5", 2},
    {u"COM15", 10},
    {u"COM6", 15},
    {u"COM11", 4},
    {u"COM8", 5},
    {u"COM4", 9},
    {u"COM13", 3},
    {u"COM9", 6},
    {u"COM14", 8},
}};
// "СОМ7" with Cyrillic Es, O and Em: how some Windows installations list it.
const QString cyrillic_com7 = QStringLiteral(u"\u0421\u041E\u041C7");

// The adapters the stations carry, in turn.
PortInfo usb_fields(const QString& name, std::size_t index) {
    PortInfo info;
    info.device = name;
    switch (index % 3) {
        case 0:  // FTDI FT232R adapter
            info.description = QStringLiteral("USB Serial Port");
            info.manufacturer = QStringLiteral("FTDI");
            info.vid = 0x0403;
            info.pid = 0x6001;
            // Index 3 gives 50285 + 21, so A50306BI.
            info.serial_number = QStringLiteral("A%1BI").arg(50285 + index * 7);
            break;
        case 1:  // CH340 clone: no serial number
            info.description = QStringLiteral("USB-SERIAL CH340");
            info.manufacturer = QStringLiteral("wch.cn");
            info.vid = 0x1A86;
            info.pid = 0x7523;
            break;
        default:  // Arduino Uno R3 (ATmega16U2)
            info.description = QStringLiteral("Arduino Uno");
            info.manufacturer = QStringLiteral("Arduino LLC (www.arduino.cc)");
            info.vid = 0x2341;
            info.pid = 0x0043;
            // Fourteen fixed characters and six hex digits make twenty. Index 2 gives 0x60A1E1 +
            // 0x2006 = 0x60C1E7; arg() writes hex in lower case, hence toUpper().
            info.serial_number = QStringLiteral("55731323536351%1")
                                     .arg(index * 4099 + 0x60A1E1, 6, 16, QChar('0'))
                                     .toUpper();
            break;
    }
    return info;
}

}  // namespace

std::vector<int> course_station_ids() {
    return {13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15};
}

CourseOptions CourseOptions::full() {
    CourseOptions options;
    for (const int id : course_station_ids()) {
        StationConfig config;
        config.id = id;
        options.stations.push_back(config);
    }
    return options;
}

// The pointer goes into the stations vector, so adding or removing entries can invalidate it.
StationConfig* CourseOptions::station(int id) {
    for (StationConfig& config : stations) {
        if (config.id == id) return &config;
    }
    return nullptr;
}

DemoCourse::DemoCourse(const CourseOptions& options)
    : facility_(std::make_unique<SimulatedFacility>()) {
    build(options);
}

DemoCourse::DemoCourse(const CourseOptions& options, SerialFacility& opener)
    : facility_(std::make_unique<SimulatedFacility>(opener)) {
    build(options);
}

DemoCourse::~DemoCourse() {
    stop();
}

void DemoCourse::build(const CourseOptions& options) {
    // Ports are listed in slot order; stations outside the writers' slots follow on COM16…
    std::vector<std::pair<QString, const StationConfig*>> placed;
    // The slots form the outer loop so that the listing follows them; a slot whose station is not
    // in the options is passed over.
    for (const Slot& slot : course_slots) {
        for (const StationConfig& config : options.stations) {
            if (config.id != slot.station_id) continue;
            QString name = QString::fromUtf16(slot.port);
            if (options.cyrillic_port && name == QStringLiteral("COM7")) name = cyrillic_com7;
            placed.emplace_back(name, &config);
        }
    }
    int next_port = 16;
    for (const StationConfig& config : options.stations) {
        bool in_slot = false;
        for (const Slot& slot : course_slots) in_slot = in_slot || slot.station_id == config.id;
        if (!in_slot) placed.emplace_back(QStringLiteral("COM%1").arg(next_port++), &config);
    }

    // An exception here leaves the object unfinished, so its destructor will not run: the stations
    // already created are stopped by hand before the exception goes on.
    try {
        for (std::size_t i = 0; i < placed.size(); ++i) {
            auto station = std::make_unique<SimulatedStation>(*placed[i].second, options.transport);
            // The facility gets a reference to the station; the unique_ptr keeps that object at
            // one address while stations_ grows.
            facility_->add_port(usb_fields(placed[i].first, i), *station);
            port_names_.push_back(placed[i].first);
            stations_.push_back(std::move(station));
        }
    } catch (...) {
        stop();
        throw;
    }
    for (const ExternalPort& external : options.external_ports) {
        PortInfo info;
        info.device = external.name;
        info.description = external.path;
        facility_->add_port(info, external.path);
    }
}

SimulatedStation* DemoCourse::station(int id) const {
    for (const auto& station : stations_) {
        if (station->config().id == id) return station.get();
    }
    return nullptr;
}

QString DemoCourse::port_name(int id) const {
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        if (stations_[i]->config().id == id) return port_names_[i];
    }
    return {};
}

void DemoCourse::stop() {
    // The destructor repeats this after an explicit stop, so a station's stop() has to bear a
    // second call.
    for (const auto& station : stations_) station->stop();
}

}  // namespace vedrikon::sim
