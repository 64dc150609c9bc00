#include "server/LoopWake.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane {
namespace {

TEST(LoopWake, ANoticeFromAnotherThreadEndsALongWaitAndIsTakenByIt) {
    RealClock clock;
    LoopWake wake;
    std::thread notifier([&wake] { wake.notify(); });
    // Without the notice this waits the whole minute and answers timeUp.
    EXPECT_EQ(wake.wait(clock, Duration(60)), LoopWake::Woken::notified);
    notifier.join();
    EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::timeUp);
}

TEST(LoopWake, TheProcessEndStaysToldUntilTheNextRun) {
    VirtualClock clock;
    LoopWake wake;
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::timeUp);
    EXPECT_EQ(clock.elapsed(), Duration(5));
    wake.notify();
    wake.processEnded();
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::processEnded);
    EXPECT_EQ(wake.wait(clock, Duration(5)), LoopWake::Woken::processEnded);
    EXPECT_EQ(clock.elapsed(), Duration(5));  // neither wait waited
    wake.reset();
    EXPECT_EQ(wake.wait(clock, Duration(1)), LoopWake::Woken::timeUp);
}

}  // namespace
}  // namespace corvane
