#include "frontends/headless/MainLoop.h"

namespace corvane::headless {

// Notified under the lock: the main thread may end the loop, and destroy it, as soon as it
// can take the lock after this post, so nothing may touch the loop after unlocking.
void MainLoop::post(std::function<void()> fn) {
    MutexLock lock(mutex_);
    queue_.push_back(std::move(fn));
    wake_.notify_one();
}

void MainLoop::run() {
    for (;;) {
        std::function<void()> fn;
        {
            MutexLock lock(mutex_);
            lock.wait(wake_, [&]() REQUIRES(mutex_) { return quitting_ || !queue_.empty(); });
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

void MainLoop::runPending() {
    for (;;) {
        std::function<void()> fn;
        {
            MutexLock lock(mutex_);
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

void MainLoop::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> fn;
        {
            MutexLock lock(mutex_);
            lock.wait(wake_, [&]() REQUIRES(mutex_) { return quitting_ || !queue_.empty(); });
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

void MainLoop::quit() {
    MutexLock lock(mutex_);
    quitting_ = true;
    wake_.notify_all();
}

}  // namespace corvane::headless
