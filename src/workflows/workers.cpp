/*
 * Runs each body on a QThread of its own and ends them together: all workers sleep on one shared
 * sleeper, so a single shutdown request wakes them and also bars new starts.
 */
#include "workflows/workers.h"

#include <QDeadlineTimer>
#include <exception>

#include "seams/console.h"

namespace vedrikon {

Workers::Workers(const AppContext& ui_context, std::shared_ptr<UiGate> gate)
    : ui_context_(ui_context), gate_(std::move(gate)) {}

Workers::~Workers() {
    shutdown(std::chrono::seconds(5));
}

void Workers::start_worker(WorkerBody body) {
    if (sleeper_.shutdown_requested()) return;
    // The thread's lambda shares ownership, because the context uses this object as its reporter
    // and view until the body returns.
    auto posting = std::make_shared<PostingUi>(gate_, ui_context_.reporter, ui_context_.view);
    const AppContext context = ui_context_.with_worker_ui(*posting, *posting, sleeper_);
    QThread* thread = QThread::create([posting, context, body = std::move(body)] {
        try {
            body(context);
        } catch (const ShutdownRequested&) {
            // The window is closing: nothing of this run is to be shown or stored.
        } catch (const std::exception& error) {
            console_err(QStringLiteral("Worker: ") + QString::fromUtf8(error.what()));
        }
    });
    // Drops ended threads so the list does not grow with each run; a pointer is null once
    // deleteLater has removed its thread.
    std::erase_if(threads_,
                  [](const QPointer<QThread>& t) { return t.isNull() || t->isFinished(); });
    threads_.emplace_back(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void Workers::request_shutdown() {
    sleeper_.request_shutdown();
}

bool Workers::shutdown(std::chrono::milliseconds limit) {
    sleeper_.request_shutdown();
    // One deadline covers all the waits: if the first thread takes 3 of 5 seconds, the rest share
    // 2.
    const QDeadlineTimer deadline(limit);
    bool all_ended = true;
    for (const QPointer<QThread>& thread : threads_) {
        if (thread.isNull()) continue;
        if (!thread->wait(deadline)) all_ended = false;
    }
    return all_ended;
}

int Workers::running() const {
    int count = 0;
    for (const QPointer<QThread>& thread : threads_) {
        if (!thread.isNull() && !thread->isFinished()) ++count;
    }
    return count;
}

}  // namespace vedrikon
