#pragma once

#include <QEvent>
#include <QObject>

namespace vedrikon {

// Operator input: keys, mouse buttons and movement, the wheel, touch, pen, drag and drop,
// context menus and shortcuts. Painting, timers, posted calls and the window's close
// request are not.
bool is_operator_input(QEvent::Type type);

// While an object of this kind lives, operator input that reaches the application is
// dropped: an operation on the UI thread lets the event loop run while it waits (the
// window repaints, the clock ticks), and a click made meanwhile must neither run inside
// it nor be replayed after it. Scopes may nest.
class DroppedInput final : public QObject {
  public:
    DroppedInput();
    ~DroppedInput() override;
    DroppedInput(const DroppedInput&) = delete;
    DroppedInput& operator=(const DroppedInput&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Handles what is pending now, dropping the operator input among it: what the operator
// did while the UI thread was busy outside the event loop (a serial call, a file) ends
// here, not in the next button or question.
void drop_pending_input();

}  // namespace vedrikon
