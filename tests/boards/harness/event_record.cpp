/*
 * Callers append to a shared queue under the mutex; the writer thread swaps the whole queue out
 * and writes it with the mutex released, so add() never waits for file output.
 */
#include "event_record.h"

#include <stdexcept>

namespace vedrikon::boards {

EventRecord::EventRecord(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {
    if (file_ == nullptr) throw std::runtime_error("cannot create the record " + path);
    writer_ = std::thread([this] { write_lines(); });
}

EventRecord::~EventRecord() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The writer empties the queue before it returns, so the file must stay open until this join.
    writer_.join();
    std::fclose(file_);
}

void EventRecord::add(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void EventRecord::write_lines() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        std::deque<std::string> batch;
        batch.swap(lines_);
        const bool last = stopping_;
        lock.unlock();
        for (const std::string& line : batch) {
            std::fputs(line.c_str(), file_);
            std::fputc('\n', file_);
        }
        std::fflush(file_);
        lock.lock();
        // Lines queued while the lock was released for writing take another pass, even after
        // stopping_ was seen.
        if (last && lines_.empty()) return;
    }
}

}  // namespace vedrikon::boards
