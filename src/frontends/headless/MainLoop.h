// The headless program's main thread: a queue of functions, run in order until quit().
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>

#include "common/Mutex.h"

namespace corvane::headless {

class MainLoop {
  public:
    // Safe from any thread, signal handlers excluded.
    void post(std::function<void()> fn);
    // Runs posted functions until quit() has been called and the queue is empty.
    void run();
    // Runs what is queued now (and what that posts) without waiting: start-up and the
    // run's last steps use it outside run().
    void runPending();
    // Runs posted functions, waiting for them, until done answers true (asked before each)
    // or quit() has been called.
    void runUntil(const std::function<bool()>& done);
    void quit();

  private:
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
    bool quitting_ GUARDED_BY(mutex_) = false;
};

}  // namespace corvane::headless
