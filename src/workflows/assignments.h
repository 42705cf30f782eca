#pragma once

#include <QString>
#include <optional>

#include "model/app_context.h"

namespace vedrikon {

// The text of the assignments box: one line per assigned station, in route order.
QString assignments_display_text(const AppState& state);
// Redraws the assignments box.
void update_assignments_display(const AppContext& ctx);

// Rebuilds the assignments from the IDs the stations reported on the scanned ports.
void distribute_devices(const AppContext& ctx);

// The station ID of a device drop-down text ("13 (Старт)", "7"), or nothing when the
// text names no roster station.
std::optional<int> parse_device_text(const QString& device_text);

// Assigns the chosen station to the port text as given, after the two questions.
void set_manual_assignment(const AppContext& ctx, const QString& device_text,
                           const QString& com_port);

// Removes every assignment after a question.
void clear_all_assignments(const AppContext& ctx);

}  // namespace vedrikon
