#include "sim/in_process_line.h"
#include "sim/pty_line.h"
#include "sim/station_line.h"

namespace vedrikon::sim {

StationTransport native_station_transport() {
    return StationTransport::pseudo_terminal;
}

std::unique_ptr<StationLine> make_station_line(StationTransport transport) {
    if (transport == StationTransport::pseudo_terminal) return std::make_unique<PtyLine>();
    // Served to wine's programs, which a Linux lock file does not stop.
    if (transport == StationTransport::pseudo_terminal_with_dtr ||
        transport == StationTransport::pseudo_terminal_restarting_on_open)
        return std::make_unique<PtyLine>(PtyLine::Holding::locked_terminal);
    return std::make_unique<InProcessLine>();
}

}  // namespace vedrikon::sim
