/*
 * Lets a worker thread sleep to a fixed deadline while another thread can end the wait early,
 * except during the last precise_stretch.
 */
#include "seams/clock.h"

namespace vedrikon {

void WorkerSleeper::sleep_for(std::chrono::milliseconds duration) {
    const SteadyPoint deadline = std::chrono::steady_clock::now() + duration;
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, deadline - precise_stretch,
                             [this] { return shutdown_.load(); })) {
            throw ShutdownRequested();
        }
    }
    sleep_precisely_until(deadline);
    // A shutdown during the precise stretch cannot interrupt it, so it is noticed here.
    if (shutdown_) throw ShutdownRequested();
}

void WorkerSleeper::request_shutdown() {
    {
        // Without the lock, a sleeper between its check and its wait would miss the notification.
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    wake_.notify_all();
}

}  // namespace vedrikon
