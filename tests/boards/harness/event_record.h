#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vedrikon::boards {

// The board's record: one line per event, written to a file by a thread of its own, so
// that the thread that keeps the board in step with the clock never waits on the disk.
// Each line is flushed once written: a test reads the file while the board runs.
class EventRecord {
  public:
    // Throws std::runtime_error when the file cannot be created.
    explicit EventRecord(const std::string& path);
    ~EventRecord();
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

    // Queues a line (without its line end); any thread.
    void add(std::string line);

  private:
    void write_lines();

    std::FILE* file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace vedrikon::boards
