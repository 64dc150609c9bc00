// One of the headless program's standard streams, written by a thread of its own. The run
// hands text over and never waits for the reader: when the reader does not keep up, the
// queue keeps at most its capacity, dropping the oldest whole lines, and says how much it
// dropped once the stream moves again. Any thread may push; the owner flushes and ends it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <thread>

#include "common/Mutex.h"
#include "common/UniqueFd.h"

namespace corvane::headless {

inline constexpr std::size_t kOutputQueueBytes = 4 * 1024 * 1024;

// "[%d bytes of console output dropped]"
std::string droppedNotice(unsigned long long bytes);

class OutputQueue {
  public:
    // fd stays open and owned by the caller; the queue writes to its own non-blocking view
    // of it where the system gives one (pipes, terminals, sockets).
    explicit OutputQueue(int fd, std::size_t capacity = kOutputQueueBytes);
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;
    // Ends the writer without waiting for the reader; flush first to keep what is queued.
    ~OutputQueue();

    // Never waits for the reader.
    void push(std::string_view text);
    // Waits until everything pushed so far is written, or until the deadline; true when
    // it all was.
    bool flushUntil(std::chrono::steady_clock::time_point deadline);

  private:
    void writerLoop();
    void dropOldestLines() REQUIRES(mutex_);
    // Writes all of data unless the queue is stopped or the reader is gone; false then.
    bool writeAll(std::string_view data);

    int fd_;
    UniqueFd own_;  // the non-blocking view of fd_, when there is one
    bool socket_ = false;
    std::size_t capacity_;
    UniqueFd wakeRead_, wakeWrite_;

    mutable Mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_ GUARDED_BY(mutex_);  // chunks as pushed
    std::size_t queued_ GUARDED_BY(mutex_) = 0;
    // The writer took the head of the line that begins queue_.
    bool frontMidLine_ GUARDED_BY(mutex_) = false;
    unsigned long long dropped_ GUARDED_BY(mutex_) = 0;  // not yet announced
    bool writing_ GUARDED_BY(mutex_) = false;
    bool stopping_ GUARDED_BY(mutex_) = false;
    // Nobody reads any more: everything is discarded.
    bool broken_ GUARDED_BY(mutex_) = false;
    std::thread writer_;
};

}  // namespace corvane::headless
