#pragma once

#include "seams/clock_state.h"

namespace vedrikon::testing {

// The computer's clock state as a test sets it; unknown (nothing shown) unless set.
class FixedClockState final : public SystemClockState {
  public:
    ClockStatus status() const override { return answer; }
    ClockStatus answer;
};

}  // namespace vedrikon::testing
