#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vedrikon {

using TimePoint = std::chrono::system_clock::time_point;

// Where "now" comes from. Tests move a virtual clock instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// Every fixed wait of the program goes through a sleeper.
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

// Sleeps of worker threads: a plain timed wait that `request_shutdown` ends early.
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
