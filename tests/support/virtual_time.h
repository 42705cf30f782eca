#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "seams/clock.h"
#include "support/test_zone.h"

namespace vedrikon::testing {

// A clock that only moves when something sleeps on it: waits are recorded, never slept.
// Its local time is UTC unless a test gives it another zone.
class VirtualTime final : public Clock, public Sleeper {
  public:
    explicit VirtualTime(TimePoint start = TimePoint{std::chrono::seconds{1'750'000'000}})
        : now_(start) {}
    VirtualTime(TimePoint start, const LocalZone& zone) : now_(start), zone_(&zone) {}

    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    const LocalZone& zone() const override { return *zone_; }
    void set_zone(const LocalZone& zone) { zone_ = &zone; }

    void sleep_for(std::chrono::milliseconds duration) override {
        std::lock_guard lock(mutex_);
        waits_.push_back(duration);
        now_ += duration;
    }
    void set(TimePoint instant) {
        std::lock_guard lock(mutex_);
        now_ = instant;
    }
    void advance(std::chrono::milliseconds duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    std::vector<std::chrono::milliseconds> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

  private:
    mutable std::mutex mutex_;
    TimePoint now_;
    const LocalZone* zone_ = &utc_zone();
    std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace vedrikon::testing
