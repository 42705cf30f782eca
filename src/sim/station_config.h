#pragma once

#include <chrono>
#include <cstddef>

#include "sim/fault_mode.h"

namespace vedrikon::sim {

// One simulated station: who it is meant to be, and how it behaves.
struct StationConfig {
    int id = 1;  // the station the course meant to put on this port
    FaultMode fault = FaultMode::none;
    int wrong_id = 11;  // the ID a wrong-id station carries instead of `id`

    // An Arduino restarts when its port is opened (DTR) and prints its banner once the
    // bootloader hands over, about one and a half seconds later.
    std::chrono::milliseconds banner_delay{1500};
    // How long a late station takes to answer: longer than any wait of the tool.
    std::chrono::milliseconds late_delay{4500};
    // How long an unplugging station stays connected after its port is opened.
    std::chrono::milliseconds unplug_after{1500};
    // Chatter a flooding station sends per opening.
    std::size_t flood_bytes = std::size_t{1} << 20;

    // The ID the firmware carries and reports.
    int firmware_id() const { return fault == FaultMode::wrong_id ? wrong_id : id; }
};

}  // namespace vedrikon::sim
