#pragma once

#include <QThread>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace vedrikon {

// A thread of its own for one serial port, on which no event loop ever runs: the port is
// made, used and destroyed there, whichever thread asks. An operation on the window's
// thread lets the window's event loop run between its blocking calls, and a QSerialPort
// living there would then be served by that loop too (its notifiers read bytes and set
// errors), between the calls of the link that owns it. The caller waits for each call, as
// it would for the port's own blocking call.
class PortThread final {
  public:
    PortThread();
    ~PortThread();
    PortThread(const PortThread&) = delete;
    PortThread& operator=(const PortThread&) = delete;

    // Runs `call` on the port's thread and returns what it returns, or throws what it threw.
    template <typename Call>
    std::invoke_result_t<Call&> run(Call&& call) {
        using Result = std::invoke_result_t<Call&>;
        if constexpr (std::is_void_v<Result>) {
            execute([&call] { call(); });
        } else {
            std::optional<Result> result;
            execute([&call, &result] { result.emplace(call()); });
            return std::move(*result);
        }
    }

  private:
    void execute(const std::function<void()>& call);
    void serve();  // the thread's body: one call at a time until stopped

    std::mutex callers_;  // one call at a time, whichever threads ask
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* pending_ = nullptr;  // the call asked for, until it ends
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::unique_ptr<QThread> thread_;
};

}  // namespace vedrikon
