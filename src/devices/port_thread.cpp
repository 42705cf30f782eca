#include "devices/port_thread.h"

#include <utility>

namespace vedrikon {

PortThread::PortThread() {
    // A QThread, not a std::thread: the port's notifiers need Qt's dispatcher on the thread,
    // even though nothing runs it.
    thread_.reset(QThread::create([this] { serve(); }));
    thread_->setObjectName(QStringLiteral("serial port"));
    thread_->start();
}

PortThread::~PortThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_->wait();
}

void PortThread::execute(const std::function<void()>& call) {
    const std::lock_guard one_call(callers_);
    std::unique_lock lock(mutex_);
    pending_ = &call;
    changed_.notify_all();
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PortThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || pending_ != nullptr; });
        if (pending_ == nullptr) return;  // stopping, with no call waiting
        const std::function<void()>& call = *pending_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        pending_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace vedrikon
