#include "server/LoopWake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

TEST(LoopWake, ANoticeFromAnotherThreadEndsALongWait) {
    RealClock clock;
    LoopWake wake;
    std::atomic<bool> returned{false};
    // Notices until the wait returns, so one lands while it waits whatever the timing.
    std::thread notifier([&] {
        while (!returned) {
            wake.notify();
            std::this_thread::yield();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const LoopWake::Woken woken = wake.wait(clock, Duration(60));
    returned = true;
    notifier.join();
    EXPECT_EQ(woken, LoopWake::Woken::notified);
    // A notice that woke nobody would leave the wait to run out its minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(LoopWake, ANoticeIsTakenByTheWaitItEnds) {
    VirtualClock clock;
    LoopWake wake;
    wake.notify();
    wake.notify();
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::notified);
    EXPECT_EQ(clock.elapsed(), Duration(0));
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::timeUp);
}

TEST(LoopWake, TheProcessEndStaysToldAndALateOneOfAnEarlierRunIsDropped) {
    VirtualClock clock;
    LoopWake wake;
    const std::uint64_t first = wake.reset();
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::timeUp);
    EXPECT_EQ(clock.elapsed(), Duration(5));
    wake.notify();
    wake.processEnded(first);
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::processEnded);
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::processEnded);
    EXPECT_EQ(clock.elapsed(), Duration(5));  // neither wait waited
    wake.reset();
    wake.processEnded(first);  // the first run's reader, late
    EXPECT_EQ(wake.wait(clock, Duration(1)), LoopWake::Woken::timeUp);
}

}  // namespace
}  // namespace corvane
