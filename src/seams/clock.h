#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "seams/local_zone.h"

namespace vedrikon {

using TimePoint = std::chrono::system_clock::time_point;

// Where "now" comes from, and the zone its local time is read in. Tests move a virtual
// clock instead of waiting, and give it the zone they need.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual const LocalZone& zone() const { return system_zone(); }
};

// Every wait of the program goes through a sleeper. A wait ends within a millisecond or
// so of its length, on a loaded machine too: time-set commands are timed with them.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Thrown out of a sleep that was cut short because the program is shutting down,
// so a worker unwinds at once instead of finishing an exchange nobody will see.
class ShutdownRequested : public std::exception {
  public:
    const char* what() const noexcept override { return "shutdown requested"; }
};

// The last stretch of every real wait: the sleepers stop answering other things (a
// shutdown, the event loop) this long before the end and sleep it out precisely, since
// timed waits that also listen for something may end late (an event handler runs over,
// Windows wakes them on its 15.6 ms timer tick).
inline constexpr std::chrono::milliseconds precise_stretch{20};

using SteadyPoint = std::chrono::steady_clock::time_point;

// Returns at `deadline`, as close as the system allows: on Linux one sleep on the
// kernel's high-resolution timers; on Windows, whose sleeps end on the 15.6 ms timer tick,
// on a high-resolution waitable timer (or with the tick raised to 1 ms for the wait where
// there is none), the last fraction of a millisecond yielded away. Callers keep it to the
// last precise_stretch.
void sleep_precisely_until(SteadyPoint deadline);

// Sleeps of worker threads: a timed wait that `request_shutdown` ends early, finished
// precisely.
class WorkerSleeper final : public Sleeper {
  public:
    void sleep_for(std::chrono::milliseconds duration) override;
    void request_shutdown();
    bool shutdown_requested() const { return shutdown_; }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> shutdown_{false};
};

}  // namespace vedrikon
