#include <thread>

#include "seams/clock.h"

namespace vedrikon {

void sleep_precisely_until(SteadyPoint deadline) {
    // One nanosleep on the kernel's high-resolution timers: wakes within tens of
    // microseconds.
    std::this_thread::sleep_until(deadline);
}

}  // namespace vedrikon
