#pragma once

#include <mutex>
#include <utility>

namespace vedrikon {

// A value that can only be reached with its mutex held: `read` and `write` hand the
// function a const& or a & while the lock is taken, and release it when the function
// returns. Whatever the function returns is copied out, so no reference into the value
// outlives the lock. Keep the functions short: nothing that sleeps, talks to a port or
// uses the database belongs inside.
template <typename T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <typename F>
    auto read(F&& function) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(function)(std::as_const(value_));
    }

    template <typename F>
    auto write(F&& function) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(function)(value_);
    }

  private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace vedrikon
