#pragma once

#include <memory>

namespace vedrikon::sim {

// While it lives, a request from outside to stop the demo or the station server (Ctrl+C,
// a closed terminal, a kill) ends the event loop with status 128 + the signal's number,
// so the stations are shut down as after the window closes and nothing stays behind.
// exit(), not quit(): quit() would ask the window, whose close question nobody at a
// terminal is there to answer. One file per system says what such a request is there.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

// Ends the running event loop with `status`, from any thread.
void exit_event_loop(int status);

}  // namespace vedrikon::sim
