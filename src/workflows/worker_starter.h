#pragma once

#include <functional>

#include "model/app_context.h"

namespace vedrikon {

// The body of a background run. It receives a context whose reporter, view and sleeper
// belong to its worker.
using WorkerBody = std::function<void(const AppContext&)>;

// Starts a background run and returns at once, without waiting for it.
class WorkerStarter {
  public:
    virtual ~WorkerStarter() = default;
    virtual void start_worker(WorkerBody body) = 0;
};

}  // namespace vedrikon
