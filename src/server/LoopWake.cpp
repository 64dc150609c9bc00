#include "server/LoopWake.h"

namespace corvane {

void LoopWake::notify() {
    {
        std::lock_guard lock(mutex_);
        notified_ = true;
    }
    changed_.notify_all();
}

void LoopWake::processEnded(std::uint64_t run) {
    {
        std::lock_guard lock(mutex_);
        if (run != run_) return;
        ended_ = true;
    }
    changed_.notify_all();
}

std::uint64_t LoopWake::reset() {
    std::lock_guard lock(mutex_);
    notified_ = false;
    ended_ = false;
    return ++run_;
}

LoopWake::Woken LoopWake::wait(Clock& clock, Duration d) {
    std::unique_lock lock(mutex_);
    clock.waitFor(d, changed_, lock, [this] { return notified_ || ended_; });
    // The end stays told: every later wait returns at once.
    if (ended_) return Woken::processEnded;
    if (notified_) {
        notified_ = false;
        return Woken::notified;
    }
    return Woken::timeUp;
}

}  // namespace corvane
