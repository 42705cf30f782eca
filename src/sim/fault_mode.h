#pragma once

#include <QString>
#include <optional>

namespace vedrikon::sim {

// How a simulated station misbehaves. `none` is a healthy station.
enum class FaultMode {
    none,
    silent,       // never sends a byte
    garbage,      // every message replaced by noise with invalid UTF-8 sequences
    flood,        // a continuous stream of chatter (about 1 MiB per opening) besides its replies
    wrong_id,     // carries another ID in its firmware than the one it was meant to have
    banner_only,  // answers every command with its ready banner only
    late,         // answers every command after the tool has stopped listening
    unplug,       // the port disappears while it is open
    busy,         // the port is held by another program, so every open is refused
};

// The command-line names: silent, garbage, flood, wrong-id, banner-only, late, unplug, busy.
std::optional<FaultMode> parse_fault_mode(const QString& name);
QString fault_mode_name(FaultMode mode);
// All names, comma separated, for usage texts.
QString fault_mode_names();

}  // namespace vedrikon::sim
