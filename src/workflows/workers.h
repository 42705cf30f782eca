#pragma once

#include <QPointer>
#include <QThread>
#include <chrono>
#include <memory>
#include <vector>

#include "seams/clock.h"
#include "seams/posting_ui.h"
#include "workflows/worker_starter.h"

namespace vedrikon {

// The background threads of the window. Each run gets its own thread (a QThread, so
// serial ports on it behave) and a context that posts every window update through the
// gate; all of them sleep on one sleeper that the shutdown wakes, so a closing window
// does not wait for a station's pause or reply.
//
// start_worker and shutdown are called on the UI thread.
class Workers final : public WorkerStarter {
  public:
    Workers(const AppContext& ui_context, std::shared_ptr<UiGate> gate);
    ~Workers() override;

    void start_worker(WorkerBody body) override;

    // Wakes every sleeping worker, which then unwinds at once; no worker starts after.
    void request_shutdown();
    // request_shutdown, then waits until every worker has ended, at most `limit`.
    // True when none is left running.
    bool shutdown(std::chrono::milliseconds limit);
    // Workers started and not yet ended.
    int running() const;

  private:
    const AppContext& ui_context_;
    std::shared_ptr<UiGate> gate_;
    WorkerSleeper sleeper_;
    std::vector<QPointer<QThread>> threads_;
};

}  // namespace vedrikon
