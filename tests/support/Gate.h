// A point where threads of the code under test wait while the test holds it closed, and
// the test waits until a number of them have reached it. pass() on any thread; the rest on
// the test's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::test {

class Gate {
  public:
    enum class Start { closed, open };
    explicit Gate(Start start = Start::closed) : open_(start == Start::open) {}

    // Counts the arrival, then waits while the gate is closed.
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Whether count arrivals came (passed or still waiting) before the timeout.
    bool reached(int count = 1, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrivals_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    bool open_;
};

}  // namespace corvane::test
