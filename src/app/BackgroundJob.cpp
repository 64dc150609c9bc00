/*
 * start runs the work on a new thread, which then posts the follow-up to the main thread. busy_
 * covers both stages, while the shared working flag covers only the work, so waitForWork can
 * return true before the follow-up has run.
 */
#include "app/BackgroundJob.h"

namespace corvane {

BackgroundJob::BackgroundJob(Platform& platform) : platform_(platform) {}

BackgroundJob::~BackgroundJob() {
    {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
    }
    if (thread_.joinable()) thread_.join();
}

bool BackgroundJob::start(std::function<void()> work, std::function<void()> then) {
    if (busy_.exchange(true)) return false;
    // The thread of the previous job has nothing left to do but end.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(state_->mutex);
        state_->working = true;
    }
    thread_ = std::thread(
        [this, state = state_, work = std::move(work), then = std::move(then)]() mutable {
            work();
            {
                std::lock_guard lock(state->mutex);
                state->working = false;
            }
            state->ended.notify_all();
            // Posted while the job is alive: the destructor waits for this thread first.
            platform_.postToMain([this, state, then = std::move(then)] {
                {
                    // The closure shares ownership of the state, so alive can be read after the
                    // job is gone; the job's own members may be touched only past this check.
                    std::lock_guard lock(state->mutex);
                    if (!state->alive) return;
                }
                // Cleared first, so that then may itself start the next job.
                busy_ = false;
                if (then) then();
            });
        });
    return true;
}

bool BackgroundJob::busy() const {
    return busy_;
}

bool BackgroundJob::waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this] { return !state_->working; });
}

}  // namespace corvane
