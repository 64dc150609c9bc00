// What ends the supervision loop's sleep before its next tick: a command or a setting the
// loop reads (notify), and the end of the server's process (processEnded). Both come from
// any thread and hold only this object's own lock; wait is for the supervision thread.
#pragma once

#include <condition_variable>
#include <cstdint>

#include "common/Clock.h"
#include "common/Mutex.h"

namespace corvane {

class LoopWake {
  public:
    // Something the loop's plan depends on changed: it looks at its deadlines again.
    void notify();
    // The process of the run `run` (what reset gave it) has ended; a late word from an
    // earlier run's process is dropped.
    void processEnded(std::uint64_t run);
    // A new run: nothing has happened yet. Answers the run's number.
    std::uint64_t reset();

    enum class Woken { timeUp, notified, processEnded };
    // Waits up to d on clock, or until told something since the last wait.
    Woken wait(Clock& clock, Duration d);

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool notified_ GUARDED_BY(mutex_) = false;
    bool ended_ GUARDED_BY(mutex_) = false;
    std::uint64_t run_ GUARDED_BY(mutex_) = 0;
};

}  // namespace corvane
