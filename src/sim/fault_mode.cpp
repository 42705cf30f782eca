/*
 * Translates between fault modes and their command-line names through one table, searched from the
 * front in both directions.
 */
#include "sim/fault_mode.h"

#include <array>
#include <utility>

namespace vedrikon::sim {

namespace {

// The mode none is left out, so it cannot be asked for by name. The array size has to match the
// rows: spare entries would hold null names.
constexpr std::array<std::pair<FaultMode, const char*>, 8> fault_names{{
    {FaultMode::silent, "silent"},
    {FaultMode::garbage, "garbage"},
    {FaultMode::flood, "flood"},
    {FaultMode::wrong_id, "wrong-id"},
    {FaultMode::banner_only, "banner-only"},
    {FaultMode::late, "late"},
    {FaultMode::unplug, "unplug"},
    {FaultMode::busy, "busy"},
}};

}  // namespace

std::optional<FaultMode> parse_fault_mode(const QString& name) {
    for (const auto& [mode, text] : fault_names) {
        if (name == QLatin1String(text)) return mode;
    }
    return std::nullopt;
}

QString fault_mode_name(FaultMode mode) {
    for (const auto& [candidate, text] : fault_names) {
        if (candidate == mode) return QString::fromLatin1(text);
    }
    // Reached for a mode without a row, such as none itself.
    return QStringLiteral("none");
}

QString fault_mode_names() {
    QString names;
    for (const auto& [mode, text] : fault_names) {
        if (!names.isEmpty()) names += QStringLiteral(", ");
        names += QLatin1String(text);
    }
    return names;
}

}  // namespace vedrikon::sim
