#include "seams/clock.h"

namespace vedrikon {

void WorkerSleeper::sleep_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, duration, [this] { return shutdown_.load(); })) {
        throw ShutdownRequested();
    }
}

void WorkerSleeper::request_shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    wake_.notify_all();
}

}  // namespace vedrikon
