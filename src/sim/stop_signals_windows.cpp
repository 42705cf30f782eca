#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sim/stop_signals.h"

namespace vedrikon::sim {

namespace {

// Ctrl+C and Ctrl+Break in the demo's console window. The system calls this on a thread
// of its own. A closed console ends the process when the handler returns, whatever it
// does; the in-process stations leave nothing behind, so that is left to the system.
BOOL WINAPI on_console_event(DWORD event) {
    constexpr int sigint = 2;
    constexpr int sigbreak = 21;
    switch (event) {
        case CTRL_C_EVENT:
            exit_event_loop(128 + sigint);
            return TRUE;
        case CTRL_BREAK_EVENT:
            exit_event_loop(128 + sigbreak);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

struct StopSignals::Watcher {};

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

}  // namespace vedrikon::sim
