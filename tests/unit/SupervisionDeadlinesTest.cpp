#include "server/SupervisionDeadlines.h"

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

}  // namespace
}  // namespace corvane
