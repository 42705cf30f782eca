#pragma once

#include <QtGlobal>

// After a Qt header, which says which system this is.
#ifdef Q_OS_LINUX
#include <sys/resource.h>

#include <csignal>
#endif

namespace vedrikon::testing {

// Makes every file this process writes stop growing at `bytes` for the lifetime of the
// object, as a disk that fills up does: a write past the limit fails (EFBIG) instead of the
// process being signalled. Every test runs in a process of its own, so nothing else is
// held back. Elsewhere (Windows has no such limit) applies() is false and the tests that
// need it skip.
class FileSizeLimit {
  public:
#ifdef Q_OS_LINUX
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        applies_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (applies_) setrlimit(RLIMIT_FSIZE, &saved_);
        if (previous_handler_ != SIG_ERR) std::signal(SIGXFSZ, previous_handler_);
    }
#else
    explicit FileSizeLimit(long long) {}
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applies() const { return applies_; }

  private:
    bool applies_ = false;
#ifdef Q_OS_LINUX
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_ERR;
#endif
};

}  // namespace vedrikon::testing
