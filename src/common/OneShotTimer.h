// Calls a function once, after a delay on a Clock: the wait between two runs of a server
// that is restarted. A thread of its own waits, started with the first timer and blocked
// without a deadline while no timer is set, so an idle timer never wakes.
//
// Threads: start, cancel and pending from any thread; the function is called on the timer's
// thread, with no lock held, and must return quickly (post to the main thread, say).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

#include "common/Clock.h"
#include "common/Mutex.h"

namespace corvane {

class OneShotTimer {
  public:
    explicit OneShotTimer(Clock& clock) : clock_(clock) {}
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    // A timer still set is dropped; the thread is woken and joined.
    ~OneShotTimer();

    // Calls `fire` once `delay` has passed, in place of any timer set before.
    void start(Duration delay, std::function<void()> fire);
    // Drops the timer set; a function already called may still be running.
    void cancel();
    bool pending() const;

  private:
    void loop();

    Clock& clock_;
    mutable Mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> fire_ GUARDED_BY(mutex_);  // set: a timer is pending
    Duration delay_ GUARDED_BY(mutex_){0};
    // Every start and cancel makes the waiting one stale.
    std::uint64_t generation_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace corvane
