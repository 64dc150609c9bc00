/*
 * Passes wake-ups to the sleeping loop through two flags under one mutex, which notify and
 * processEnded set and wait reads, while reset clears both and starts a new run number.
 */
#include "server/LoopWake.h"

namespace corvane {

void LoopWake::notify() {
    {
        MutexLock lock(mutex_);
        notified_ = true;
    }
    changed_.notify_all();
}

void LoopWake::processEnded(std::uint64_t run) {
    {
        MutexLock lock(mutex_);
        // After reset has answered 2, a late call with 1 returns here.
        if (run != run_) return;
        ended_ = true;
    }
    changed_.notify_all();
}

std::uint64_t LoopWake::reset() {
    MutexLock lock(mutex_);
    notified_ = false;
    ended_ = false;
    return ++run_;
}

LoopWake::Woken LoopWake::wait(Clock& clock, Duration d) {
    MutexLock lock(mutex_);
    clock.waitFor(d, changed_, lock, [this]() REQUIRES(mutex_) { return notified_ || ended_; });
    // The end stays told: every later wait returns at once.
    if (ended_) return Woken::processEnded;
    if (notified_) {
        // Cleared once told, so several notify calls between two waits wake the loop once.
        notified_ = false;
        return Woken::notified;
    }
    return Woken::timeUp;
}

}  // namespace corvane
