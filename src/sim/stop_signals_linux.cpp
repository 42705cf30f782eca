#include <pthread.h>

#include <csignal>
#include <thread>

#include "sim/stop_signals.h"

namespace vedrikon::sim {

// The signals are blocked in every thread and taken by one waiting thread instead, so no
// handler runs in the middle of the program's own work.
struct StopSignals::Watcher {
    sigset_t signals;
    std::thread waiter;
};

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
    sigset_t& signals = watcher_->signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_->waiter = std::thread([&signals] {
        for (;;) {
            int signal = 0;
            // SIGUSR1 is the destructor's: the watcher ends.
            if (sigwait(&signals, &signal) != 0 || signal == SIGUSR1) return;
            exit_event_loop(128 + signal);
        }
    });
}

StopSignals::~StopSignals() {
    pthread_kill(watcher_->waiter.native_handle(), SIGUSR1);
    watcher_->waiter.join();
}

}  // namespace vedrikon::sim
