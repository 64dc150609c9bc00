/*
 * Runs one waiting thread that sleeps until a function is set, waits out its delay on the clock
 * and calls it. All state is shared under one mutex, and a generation number tells the thread
 * whether the timer it waits for is still the current one.
 */
#include "common/OneShotTimer.h"

#include <utility>

namespace corvane {

OneShotTimer::~OneShotTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        fire_ = nullptr;
    }
    changed_.notify_all();
    // Joined after the mutex is released, since the loop must take it again to see stopping_.
    if (thread_.joinable()) thread_.join();
}

void OneShotTimer::start(Duration delay, std::function<void()> fire) {
    {
        std::lock_guard lock(mutex_);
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
        std::lock_guard lock(mutex_);
        ++generation_;
        fire_ = nullptr;
    }
    changed_.notify_all();
}

bool OneShotTimer::pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(fire_);
}

void OneShotTimer::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || fire_; });
        if (stopping_) return;
        const std::uint64_t mine = generation_;
        const bool replaced = clock_.waitFor(
            delay_, changed_, lock, [this, mine] { return stopping_ || generation_ != mine; });
        if (replaced) continue;  // stopped, cancelled or set anew: the loop sees which
        // Emptied before the call, so pending() is already false while the function runs, and the
        // function may set the next timer itself because the mutex is free by then.
        std::function<void()> fire = std::exchange(fire_, nullptr);
        lock.unlock();
        if (fire) fire();
        lock.lock();
    }
}

}  // namespace corvane
