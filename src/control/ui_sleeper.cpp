#include "control/ui_sleeper.h"

#include <QEventLoop>
#include <QTimer>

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
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    sleep_precisely_until(deadline);
}

}  // namespace vedrikon
