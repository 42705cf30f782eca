#pragma once

#include "model/app_state.h"

namespace vedrikon::testing {

// A copy of the shared state, taken under its lock: what a test checks after an operation.
inline SharedState shared_snapshot(const AppState& state) {
    return state.shared.read([](const SharedState& s) { return s; });
}

}  // namespace vedrikon::testing
