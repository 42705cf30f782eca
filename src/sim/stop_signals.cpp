/*
 * Queues the exit on the application's own thread, whichever thread asks; without an application
 * object nothing happens.
 */
#include "sim/stop_signals.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vedrikon::sim {

void exit_event_loop(int status) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    }
}

}  // namespace vedrikon::sim
