// Which thread may call what, checked in debug builds: an object remembers the thread it
// belongs to (the one that made it, or the one that adopts it) and its entry points assert
// that they run there. The checks are compiled out under NDEBUG.
//
// Threads: made on the owning thread; adopt() on the new owner; asked on any.
#pragma once

#include <atomic>
#include <cassert>
#include <thread>

namespace corvane {

class ThreadAffinity {
  public:
    bool onOwnThread() const { return std::this_thread::get_id() == owner_.load(); }
    // The calling thread owns the object from now on (a thread started for it).
    void adopt() { owner_ = std::this_thread::get_id(); }

  private:
    std::atomic<std::thread::id> owner_{std::this_thread::get_id()};
};

}  // namespace corvane

#ifdef NDEBUG
#define CORVANE_ASSERT_ON(affinity) ((void)0)
#else
#define CORVANE_ASSERT_ON(affinity) \
    assert((affinity).onOwnThread() && "called on a thread it does not belong to")
#endif
// For a class whose main-thread affinity is its member mainThread_.
#define CORVANE_ASSERT_MAIN_THREAD() CORVANE_ASSERT_ON(mainThread_)
