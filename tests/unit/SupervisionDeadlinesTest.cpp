#include "schedule/SupervisionDeadlines.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/Clock.h"

namespace corvane {
namespace {

TEST(SupervisionDeadlines, FirstPollThirtySecondsAfterStartThenThirtyAfterEachPollEnds) {
    VirtualClock clock;
    SupervisionDeadlines deadlines(clock.now());
    std::vector<double> polls;
    while (clock.elapsed().count() < 100) {
        clock.sleepFor(Duration(1.0));
        if (!deadlines.pollDue(clock.now())) continue;
        polls.push_back(clock.elapsed().count());
        clock.sleepFor(Duration(0.25));  // "status" and its pause
        deadlines.pollDone(clock.now());
    }
    // Not at 30 s itself: a deadline passes only once it lies strictly before now.
    EXPECT_EQ(polls, (std::vector<double>{31, 62.25, 93.5}));
}

TEST(SupervisionDeadlines, SignOnRenewedAfterEightHours) {
    VirtualClock clock;
    SupervisionDeadlines deadlines(clock.now());
    clock.advance(Duration(28800));
    EXPECT_FALSE(deadlines.signOnDue(clock.now()));
    clock.advance(Duration(1));
    ASSERT_TRUE(deadlines.signOnDue(clock.now()));
    deadlines.signOnDone(clock.now());
    EXPECT_FALSE(deadlines.signOnDue(clock.now()));
    // Eight hours from the renewal, as from the start.
    clock.advance(Duration(28800));
    EXPECT_FALSE(deadlines.signOnDue(clock.now()));
    clock.advance(Duration(1));
    EXPECT_TRUE(deadlines.signOnDue(clock.now()));
}

// The tick the loop sleeps to: the first whole second after both now and the deadline, as
// a loop ticking each second from base would reach it, and never past the longest sleep.
TEST(SupervisionDeadlines, NextTickIsTheFirstWholeSecondPastNowAndTheDeadline) {
    const TimePoint base{Duration(100.25)};
    struct Case {
        double now, due;
        int tick;
    };
    const Case cases[] = {
        {100.25, 90, 1},                         // overdue: the next second
        {100.25, 100.25, 1},                     // due at base itself has passed at base + 1
        {100.25, 103, 3},                        // 103 < 103.25
        {100.25, 103.25, 4},                     // strictly: not at 103.25 itself
        {100.25, 1e9, 10},                       // far off: the longest sleep
        {105.5, 101, 6},                         // woken at 105.5 with something overdue: 106.25
        {105.5, 107, 7},     {110.25, 200, 10},  // woken at the last tick itself: that tick
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTick(base, TimePoint{Duration(c.now)}, TimePoint{Duration(c.due)}, 10),
                  c.tick)
            << "now " << c.now << ", due " << c.due;
    }
}

}  // namespace
}  // namespace corvane
