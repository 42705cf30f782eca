/*
 * Turns the synchronisation state of the computer's clock into at most one log line, which
 * report_clock_status hands to the reporter; an unknown state adds nothing to the log.
 */
#include "model/clock_status_text.h"

namespace vedrikon {

std::optional<QString> clock_status_line(const ClockStatus& status) {
    switch (status.sync) {
        case ClockSync::synchronised: {
            QString line =
                QStringLiteral("🛰️ Часовникът на компютъра е синхронизиран с точно време");
            // The error is appended only when the status carries one: a count of 12 adds " (±12
            // ms)".
            if (status.estimated_error) {
                line += QStringLiteral(" (±%1 ms)").arg(status.estimated_error->count());
            }
            return line;
        }
        case ClockSync::unsynchronised:
            return QStringLiteral(
                "⚠️ Часовникът на компютъра НЕ е синхронизиран с точно време — "
                "станциите ще получат неговото време");
        case ClockSync::unknown:
            break;
    }
    return std::nullopt;
}

void report_clock_status(Reporter& out, const SystemClockState& clock_state) {
    if (const auto line = clock_status_line(clock_state.status())) out.add_result(*line);
}

}  // namespace vedrikon
