#include "control/ui_sleeper.h"

#include <QEventLoop>
#include <QTimer>

#include "control/input_drop.h"

namespace vedrikon {

void UiSleeper::sleep_for(std::chrono::milliseconds duration) {
    const SteadyPoint deadline = std::chrono::steady_clock::now() + duration;
    // A coarse timer may fire 5 % late, and an event handled meanwhile may run over: the
    // event loop gets all but the last stretch, on a precise timer, and the rest is slept
    // without it.
    const auto with_events = duration - precise_stretch;
    if (with_events > std::chrono::milliseconds::zero()) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(with_events);
        // Operator input is dropped, not held back: Qt's own exclusion keeps it queued and
        // replays every click once the operation returns.
        const DroppedInput dropped;
        loop.exec();
    }
    sleep_precisely_until(deadline);
}

}  // namespace vedrikon
