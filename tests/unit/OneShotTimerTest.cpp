#include "common/OneShotTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/Clock.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A function for the timer that tells the test it ran; the test waits for that (bounded).
struct Fired {
    std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
    std::future<void> future = promise->get_future();
    std::function<void()> function() {
        return [p = promise] { p->set_value(); };
    }
    bool within(std::chrono::seconds limit) {
        return future.wait_for(limit) == std::future_status::ready;
    }
};

TEST(OneShotTimer, FiresOnceAfterItsDelayOnTheClock) {
    VirtualClock clock;
    OneShotTimer timer(clock);
    EXPECT_FALSE(timer.pending());
    Fired fired;
    timer.start(Duration(5), fired.function());
    ASSERT_TRUE(fired.within(10s));
    EXPECT_EQ(clock.elapsed(), Duration(5));
    EXPECT_FALSE(timer.pending());
    // And only once: a second timer is a new start.
    Fired again;
    timer.start(Duration(10), again.function());
    ASSERT_TRUE(again.within(10s));
    EXPECT_EQ(clock.elapsed(), Duration(15));
}

TEST(OneShotTimer, ANewStartReplacesTheTimerAndCancelDropsIt) {
    // An hour of real time for the timers that must never fire; a thousandth of a second
    // and a second of scaled time for the ones that must.
    RealClock real;
    OneShotTimer slow(real);
    std::atomic<int> stale{0};
    slow.start(Duration(3600), [&stale] { ++stale; });
    slow.cancel();
    EXPECT_FALSE(slow.pending());

    ScaledClock fast(1000.0);
    OneShotTimer timer(fast);
    timer.start(Duration(3600), [&stale] { ++stale; });
    EXPECT_TRUE(timer.pending());
    Fired fired;
    timer.start(Duration(1), fired.function());
    ASSERT_TRUE(fired.within(10s));
    EXPECT_EQ(stale.load(), 0);
}

TEST(OneShotTimer, GoingAwayWithATimerSetNeitherWaitsForItNorCallsIt) {
    RealClock real;
    std::atomic<int> calls{0};
    {
        OneShotTimer timer(real);
        timer.start(Duration(3600), [&calls] { ++calls; });
    }
    EXPECT_EQ(calls.load(), 0);
}

// A fast clock still leaves a server a whole frame between two console lines.
TEST(Clock, APauseOnAFastClockLastsItsShortestRealTime) {
    ScaledClock fast(1000.0, std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    const TimePoint before = fast.now();
    fast.pause(Duration(0.25));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_GE(fast.now() - before, Duration(50));
}

TEST(Clock, AWaitEndsWhenItIsDoneOrItsTimeHasPassed) {
    Mutex mutex;
    std::condition_variable wake;
    bool done = false;
    ScaledClock fast(1000.0);
    MutexLock lock(mutex);
    EXPECT_FALSE(fast.waitFor(Duration(2), wake, lock, [&] { return done; }));

    RealClock real;
    std::thread waker([&] {
        MutexLock hold(mutex);
        done = true;
        wake.notify_all();
    });
    EXPECT_TRUE(real.waitFor(Duration(3600), wake, lock, [&] { return done; }));
    lock.unlock();
    waker.join();

    VirtualClock virtualClock;
    lock.lock();
    EXPECT_TRUE(virtualClock.waitFor(Duration(60), wake, lock, [&] { return done; }));
    EXPECT_EQ(virtualClock.elapsed(), Duration(0));  // done already: no time passes
    done = false;
    EXPECT_FALSE(virtualClock.waitFor(Duration(60), wake, lock, [&] { return done; }));
    EXPECT_EQ(virtualClock.elapsed(), Duration(60));
}

}  // namespace
}  // namespace corvane
