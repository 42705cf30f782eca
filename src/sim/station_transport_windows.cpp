/*
 * Gives simulated stations an in-process line, the native choice here; asking for any other
 * transport throws before a line is made.
 */
#include <stdexcept>

#include "sim/in_process_line.h"
#include "sim/station_line.h"

namespace vedrikon::sim {

StationTransport native_station_transport() {
    return StationTransport::in_process;
}

std::unique_ptr<StationLine> make_station_line(StationTransport transport) {
    if (transport != StationTransport::in_process) {
        throw std::runtime_error("Windows has no pseudo-terminals for simulated stations");
    }
    return std::make_unique<InProcessLine>();
}

}  // namespace vedrikon::sim
