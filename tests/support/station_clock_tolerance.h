#pragma once

namespace vedrikon::testing {

// How far a simulated station's clock may be from the computer's once its time-set has
// arrived. Each command is timed to arrive as the second it names begins.
// - On a pseudo-terminal, which passes it on at once instead of in its transmission time,
//   a station reads that lead ahead (some 30 ms at 9600 baud), and a loaded machine's late
//   wake-ups pull it back.
// - On the in-process cable, which keeps the line's time, only the tool's own wake-up
//   lateness remains.
// Sanitizer builds run the stations' threads several times slower: they are there to find
// memory and thread faults, and allow for the delay rather than fail on it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double station_clock_tolerance_ms = 500.0;
inline constexpr double in_process_clock_tolerance_ms = 500.0;
#else
inline constexpr double station_clock_tolerance_ms = 100.0;
inline constexpr double in_process_clock_tolerance_ms = 50.0;
#endif

}  // namespace vedrikon::testing
