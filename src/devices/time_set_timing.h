#pragma once

#include <QByteArray>
#include <chrono>
#include <functional>

#include "seams/clock.h"

namespace vedrikon {

// What a USB serial adapter adds between a write and the first bit on the line (the
// next USB frame, the adapter's own buffering).
inline constexpr std::chrono::milliseconds adapter_allowance{2};

// How late a wake-up before a time-set may be and the command still go out: a thread
// starved on a busy machine can wake tens of milliseconds late, which would leave the
// station that much behind, so such a command goes for the second after instead.
inline constexpr std::chrono::milliseconds late_wake_tolerance{5};

// The longest lead a command is ever sent with. Many lines ignore the rate they are
// opened at (boards with native USB serial, pseudo-terminals): there a command sent with
// a slow line's lead of several seconds would set the station that far ahead. A second
// bounds that harm; a real line slower than the command needs then sets it behind instead.
inline constexpr std::chrono::seconds max_line_lead{1};

// The time from starting to write `bytes` until the last of them has reached the
// station: 10 bits a byte (start, 8 data, stop) at `baud_rate`, plus the adapter's
// allowance, at most max_line_lead. A baud rate below 1 (the port will refuse it) counts
// the allowance only.
std::chrono::nanoseconds line_lead(qsizetype bytes, int baud_rate);

// When to write a time-set command so that it arrives as the second it names begins.
struct TimedCommand {
    TimePoint second;    // S: the whole second the command names
    TimePoint send_at;   // S − lead: when writing starts
    QByteArray command;  // the command for S, as written
};

// The first whole second S for which S − lead is not yet past at `now`, where the lead
// is that of `command_for(S)` at `baud_rate`. The wait until then is below one second
// whenever the lead is.
TimedCommand time_command_to_second(TimePoint now, int baud_rate,
                                    const std::function<QByteArray(TimePoint second)>& command_for);

}  // namespace vedrikon
