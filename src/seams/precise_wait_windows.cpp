#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: timeapi.h needs its types.
#include <timeapi.h>

#include <thread>

#include "seams/clock.h"

namespace vedrikon {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Below this the rest is yielded away: no timer wakes a thread this precisely.
constexpr microseconds spin_stretch{500};

// A waitable timer that ends on time rather than on the next timer tick (Windows 10 1803
// and later). Nothing where the system has none.
class HighResolutionTimer {
  public:
    HighResolutionTimer()
        : handle_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS)) {}
    ~HighResolutionTimer() {
        if (handle_) CloseHandle(handle_);
    }
    HighResolutionTimer(const HighResolutionTimer&) = delete;
    HighResolutionTimer& operator=(const HighResolutionTimer&) = delete;

    bool available() const { return handle_ != nullptr; }

    // Waits `length` (relative, in 100 ns units as the timer counts).
    bool wait(microseconds length) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(length.count()) * 10;
        if (!SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) return false;
        return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
    }

  private:
    HANDLE handle_;
};

// The system's timer tick at 1 ms for the length of one wait, so Sleep ends within a
// millisecond of its length instead of on the next 15.6 ms tick.
class OneMillisecondTick {
  public:
    OneMillisecondTick() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~OneMillisecondTick() {
        if (raised_) timeEndPeriod(1);
    }
    OneMillisecondTick(const OneMillisecondTick&) = delete;
    OneMillisecondTick& operator=(const OneMillisecondTick&) = delete;

  private:
    bool raised_;
};

microseconds left_until(SteadyPoint deadline) {
    return duration_cast<microseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

void sleep_precisely_until(SteadyPoint deadline) {
    // One timer per thread: creating a kernel object for every wait costs more than the
    // precision it buys.
    thread_local HighResolutionTimer timer;
    const microseconds before_spin = left_until(deadline) - spin_stretch;
    if (before_spin > microseconds::zero()) {
        if (!timer.available() || !timer.wait(before_spin)) {
            const OneMillisecondTick tick;
            const microseconds left = left_until(deadline) - spin_stretch;
            // Sleep may end up to a millisecond late even on the raised tick.
            const auto whole_ms = duration_cast<milliseconds>(left).count() - 1;
            if (whole_ms > 0) Sleep(static_cast<DWORD>(whole_ms));
        }
    }
    while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace vedrikon
