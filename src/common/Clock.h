// The time seam: every wait and every deadline of the core goes through a Clock, so tests
// can run hours of supervision in virtual time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>

#include "common/Mutex.h"

namespace corvane {

using Duration = std::chrono::duration<double>;  // seconds
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleepFor(Duration d) = 0;
    // A pause the program on the other end must see whole, such as the gap between two
    // console lines a server reads once a frame: a sleep, on every clock but a fast one.
    virtual void pause(Duration d) { sleepFor(d); }
    // Waits until `done` is true or d has passed on this clock, whichever comes first, and
    // answers done(). `lock` holds the mutex that guards what `done` reads; whoever changes
    // that notifies `wake` after changing it under the same mutex. One wait, however long:
    // nothing wakes in between.
    virtual bool waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                         const std::function<bool()>& done) = 0;
};

class RealClock final : public Clock {
  public:
    TimePoint now() const override;
    void sleepFor(Duration d) override;
    bool waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                 const std::function<bool()>& done) override;
};

// Real time, run faster by a factor: a scale of 60 makes a 30-second poll period last
// half a second. For end-to-end tests with real processes.
class ScaledClock final : public Clock {
  public:
    // A pause lasts at least shortestPause of real time, whatever the scale.
    explicit ScaledClock(double scale, Duration shortestPause = Duration(0));
    TimePoint now() const override;
    void sleepFor(Duration d) override;
    void pause(Duration d) override;
    bool waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                 const std::function<bool()>& done) override;

  private:
    double scale_;
    Duration shortestPause_;
    std::chrono::steady_clock::time_point start_;
};

// Time that passes only when someone sleeps: sleepFor advances it at once. Safe to
// share between threads; each sleep adds its duration.
class VirtualClock final : public Clock {
  public:
    TimePoint now() const override;
    void sleepFor(Duration d) override;
    // Nobody can act within virtual time while it passes: unless done already, the whole of
    // d passes at once, as a sleep would.
    bool waitFor(Duration d, std::condition_variable& wake, MutexLock& lock,
                 const std::function<bool()>& done) override;
    void advance(Duration d);
    Duration elapsed() const;

  private:
    mutable Mutex mutex_;
    Duration elapsed_ GUARDED_BY(mutex_){0};
};

}  // namespace corvane
