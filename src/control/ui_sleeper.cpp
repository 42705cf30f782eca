#include "control/ui_sleeper.h"

#include <QEventLoop>
#include <QTimer>

namespace vedrikon {

void UiSleeper::sleep_for(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vedrikon
