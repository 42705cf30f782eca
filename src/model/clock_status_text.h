#pragma once

#include <QString>
#include <optional>

#include "seams/clock_state.h"
#include "seams/operator_ui.h"

namespace vedrikon {

// The results-log line that tells the operator whether the computer's clock, the time
// every station is given, follows a time source; nothing when that cannot be known.
std::optional<QString> clock_status_line(const ClockStatus& status);

// Asks the clock's state and adds its line to the log, if there is one.
void report_clock_status(Reporter& out, const SystemClockState& clock_state);

}  // namespace vedrikon
