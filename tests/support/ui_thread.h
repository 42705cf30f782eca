#pragma once

#include <QCoreApplication>
#include <QObject>
#include <memory>

#include "seams/posting_ui.h"

namespace vedrikon::testing {

// The receiving end of posted calls, as the window holds it: a gate whose object lives on
// the test's (the UI) thread. What other threads post arrives only in apply_posts().
class UiThread {
    QObject receiver_;  // first: the gate is made on it

  public:
    std::shared_ptr<UiGate> gate = std::make_shared<UiGate>(&receiver_);

    // Runs this thread's event loop until the calls posted so far have been applied.
    static void apply_posts() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

}  // namespace vedrikon::testing
