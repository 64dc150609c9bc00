/*
 * A single worker thread, created by the first start, runs loop and sleeps on changed_. start and
 * cancel alter the shared state under mutex_, bump generation_ and notify; loop waits out the
 * delay for the generation it noted, and looks again if that has moved on.
 */
#include "common/OneShotTimer.h"

#include <utility>

namespace corvane {

OneShotTimer::~OneShotTimer() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        fire_ = nullptr;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void OneShotTimer::start(Duration delay, std::function<void()> fire) {
    {
        MutexLock lock(mutex_);
        if (stopping_) return;
        ++generation_;
        delay_ = delay;
        fire_ = std::move(fire);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    changed_.notify_all();
}

void OneShotTimer::cancel() {
    {
        MutexLock lock(mutex_);
        ++generation_;
        fire_ = nullptr;
    }
    changed_.notify_all();
}

bool OneShotTimer::pending() const {
    MutexLock lock(mutex_);
    return static_cast<bool>(fire_);
}

void OneShotTimer::loop() {
    MutexLock lock(mutex_);
    for (;;) {
        lock.wait(changed_, [this]() REQUIRES(mutex_) { return stopping_ || fire_; });
        if (stopping_) return;
        // After a first start mine is 1; a cancel makes generation_ 2, which ends the wait early
        // with true.
        const std::uint64_t mine = generation_;
        const bool replaced = clock_.waitFor(
            delay_, changed_, lock,
            [this, mine]() REQUIRES(mutex_) { return stopping_ || generation_ != mine; });
        if (replaced) continue;  // stopped, cancelled or set anew: the loop sees which
        // Emptied before the call, so pending is already false and fire may itself call start,
        // which needs the mutex let go.
        std::function<void()> fire = std::exchange(fire_, nullptr);
        lock.unlock();
        if (fire) fire();
        lock.lock();
    }
}

}  // namespace corvane
