/*
 * Keeps operator input from its receivers through an event filter on the application object. One
 * switch decides which event types are stopped; the others pass on. Draining the queue is one pass
 * of events while such a filter is installed.
 */
#include "control/input_drop.h"

#include <QCoreApplication>

namespace vedrikon {

bool is_operator_input(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

DroppedInput::DroppedInput() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DroppedInput::~DroppedInput() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DroppedInput::eventFilter(QObject* watched, QEvent* event) {
    if (is_operator_input(event->type())) {
        // Qt offers a mouse or key event left unaccepted to the parent widget next, so it is
        // accepted as well as stopped.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void drop_pending_input() {
    // Must exist before the events are processed; handlers of other events, such as timers and
    // posted calls, still run inside this call.
    const DroppedInput dropped;
    QCoreApplication::processEvents();
}

}  // namespace vedrikon
