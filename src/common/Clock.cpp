#include "common/Clock.h"

#include <thread>

namespace corvane {

TimePoint RealClock::now() const {
    return TimePoint(std::chrono::steady_clock::now().time_since_epoch());
}

void RealClock::sleepFor(Duration d) {
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

ScaledClock::ScaledClock(double scale)
    : scale_(scale > 0 ? scale : 1.0), start_(std::chrono::steady_clock::now()) {}

TimePoint ScaledClock::now() const {
    const Duration real = std::chrono::steady_clock::now() - start_;
    return TimePoint(real * scale_);
}

void ScaledClock::sleepFor(Duration d) {
    if (d.count() > 0) std::this_thread::sleep_for(d / scale_);
}

TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return TimePoint(elapsed_);
}

void VirtualClock::sleepFor(Duration d) {
    advance(d);
}

void VirtualClock::advance(Duration d) {
    std::lock_guard lock(mutex_);
    if (d.count() > 0) elapsed_ += d;
}

Duration VirtualClock::elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
}

}  // namespace corvane
