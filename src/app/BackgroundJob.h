// One blocking piece of work (an online request, a pause) at a time on a thread of its own;
// what follows it runs on the main thread when it has finished. Made, started and
// destroyed on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "common/Mutex.h"
#include "common/Platform.h"

namespace corvane {

class BackgroundJob {
  public:
    explicit BackgroundJob(Platform& platform);
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    // Waits for work still running (an online request ends at its time-out); what would
    // have followed it no longer runs.
    ~BackgroundJob();

    // Runs work on the job's thread, then then on the main thread. False, and nothing
    // runs, while an earlier job has not yet finished both.
    bool start(std::function<void()> work, std::function<void()> then);
    // From start until its then has run.
    bool busy() const;

  private:
    struct State {
        Mutex mutex;
        // Cleared by the destructor: a posted then does nothing.
        bool alive GUARDED_BY(mutex) = true;
    };
    Platform& platform_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::atomic<bool> busy_{false};
    std::thread thread_;
};

}  // namespace corvane
