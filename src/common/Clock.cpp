/*
 * Implements the clocks behind the common interface: real time, real time divided by a factor, and
 * a counter that moves only when told to. The waits hand the caller's lock on or release it while
 * time passes, and hold it again whenever they evaluate the condition.
 */
#include "common/Clock.h"

#include <algorithm>
#include <thread>

namespace corvane {

TimePoint RealClock::now() const {
    return TimePoint(std::chrono::steady_clock::now().time_since_epoch());
}

void RealClock::sleepFor(Duration d) {
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

bool RealClock::waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                        const std::function<bool()>& done) {
    if (d.count() <= 0) return done();
    return lock.waitFor(wake, d, done);
}

ScaledClock::ScaledClock(double scale, Duration shortestPause)
    : scale_(scale > 0 ? scale : 1.0),
      shortestPause_(shortestPause),
      start_(std::chrono::steady_clock::now()) {}

TimePoint ScaledClock::now() const {
    const Duration real = std::chrono::steady_clock::now() - start_;
    // At a scale of 60, half a real second reads as 30.
    return TimePoint(real * scale_);
}

void ScaledClock::sleepFor(Duration d) {
    if (d.count() > 0) std::this_thread::sleep_for(d / scale_);
}

void ScaledClock::pause(Duration d) {
    // The minimum applies after scaling: at 60, a pause of 0.6 with a shortest pause of 0.1 lasts
    // 0.1, not 0.01.
    if (d.count() > 0) std::this_thread::sleep_for(std::max(d / scale_, shortestPause_));
}

bool ScaledClock::waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                          const std::function<bool()>& done) {
    if (d.count() <= 0) return done();
    return lock.waitFor(wake, d / scale_, done);
}

TimePoint VirtualClock::now() const {
    MutexLock lock(mutex_);
    return TimePoint(elapsed_);
}

void VirtualClock::sleepFor(Duration d) {
    advance(d);
}

// The lock handed in is held on entry and on return; the analysis cannot follow a lock
// that arrives as an argument.
bool VirtualClock::waitFor(Duration d, std::condition_variable&, MutexLock& lock,
                           const std::function<bool()>& done) NO_THREAD_SAFETY_ANALYSIS {
    if (done()) return true;
    // Released so that other threads can take the caller's mutex while time advances.
    lock.unlock();
    advance(d);
    lock.lock();
    return done();
}

void VirtualClock::advance(Duration d) {
    MutexLock lock(mutex_);
    // Negative durations are ignored, so virtual time never runs backwards.
    if (d.count() > 0) elapsed_ += d;
}

Duration VirtualClock::elapsed() const {
    MutexLock lock(mutex_);
    return elapsed_;
}

}  // namespace corvane
