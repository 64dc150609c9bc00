#include "app/BackgroundJob.h"

namespace corvane {

BackgroundJob::BackgroundJob(Platform& platform) : platform_(platform) {}

BackgroundJob::~BackgroundJob() {
    {
        MutexLock lock(state_->mutex);
        state_->alive = false;
    }
    if (thread_.joinable()) thread_.join();
}

bool BackgroundJob::start(std::function<void()> work, std::function<void()> then) {
    if (busy_.exchange(true)) return false;
    // The thread of the previous job has nothing left to do but end.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(
        [this, state = state_, work = std::move(work), then = std::move(then)]() mutable {
            work();
            // Posted while the job is alive: the destructor waits for this thread first.
            platform_.postToMain([this, state, then = std::move(then)] {
                {
                    MutexLock lock(state->mutex);
                    if (!state->alive) return;
                }
                busy_ = false;
                if (then) then();
            });
        });
    return true;
}

bool BackgroundJob::busy() const {
    return busy_;
}

}  // namespace corvane
