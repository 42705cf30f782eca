#pragma once

#include "seams/clock.h"

namespace vedrikon {

// The waits of operations that run on the UI thread. The operation still blocks the
// operator (clicks and key presses made meanwhile are dropped), but while it sleeps the
// window repaints, the clock ticks, posted log lines appear and a close request is taken
// (the controller answers it once the operation has returned). The last stretch of each wait is
// slept without the event loop, so the wait ends on time.
class UiSleeper final : public Sleeper {
  public:
    void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace vedrikon
