// A mutex and its locks that Clang's thread-safety analysis understands (libstdc++'s
// std::mutex carries no annotations): members say which mutex guards them (GUARDED_BY),
// functions which they need held (REQUIRES) or must not hold (EXCLUDES), and a build with
// -Wthread-safety checks every access. Other compilers see plain std::mutex code.
//
// Threads: any; a lock belongs to the thread that took it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define CORVANE_TSA(x) __attribute__((x))
#else
#define CORVANE_TSA(x)
#endif

#define CAPABILITY(x) CORVANE_TSA(capability(x))
#define SCOPED_CAPABILITY CORVANE_TSA(scoped_lockable)
#define GUARDED_BY(x) CORVANE_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) CORVANE_TSA(pt_guarded_by(x))
#define REQUIRES(...) CORVANE_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) CORVANE_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) CORVANE_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CORVANE_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CORVANE_TSA(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS CORVANE_TSA(no_thread_safety_analysis)

namespace corvane {

class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

  private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex from construction to destruction, and may let go of it and take it again
// in between (as std::unique_lock does).
class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }

    // Wait on the condition with the mutex let go, and hold it again on return. A predicate
    // runs with the mutex held: a lambda says so with REQUIRES(the mutex), which the
    // analysis then checks in its body.
    void wait(std::condition_variable& condition) { condition.wait(lock_); }
    template <class Predicate>
    void wait(std::condition_variable& condition, Predicate done) NO_THREAD_SAFETY_ANALYSIS {
        condition.wait(lock_, done);
    }
    template <class Rep, class Period, class Predicate>
    bool waitFor(std::condition_variable& condition,
                 const std::chrono::duration<Rep, Period>& timeout,
                 Predicate done) NO_THREAD_SAFETY_ANALYSIS {
        return condition.wait_for(lock_, timeout, done);
    }
    template <class Clock, class Duration, class Predicate>
    bool waitUntil(std::condition_variable& condition,
                   const std::chrono::time_point<Clock, Duration>& deadline,
                   Predicate done) NO_THREAD_SAFETY_ANALYSIS {
        return condition.wait_until(lock_, deadline, done);
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace corvane
