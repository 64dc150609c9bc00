/*
 * Checks the stop-timeout choice and the stop sequence by passing time points and an ended-grace
 * flag straight to one StopEscalation per test, so no clock or process is involved. Each next()
 * call depends on the earlier ones, so their order matters.
 */
#include "process/StopEscalation.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Step = StopEscalation::Step;

TEST(StopTimeout, CommandLineThenAPreferenceInRangeThenSixty) {
    struct Case {
        std::optional<int> commandLine;
        std::optional<std::string> preference;
        int seconds;
    };
    // A preference counts only if the whole text is a number in range: 3600 is accepted, while
    // 3601, 0 and " 30" with its leading space give 60.
    for (const Case& c :
         {Case{5, "90", 5}, Case{std::nullopt, "90", 90}, Case{std::nullopt, "3600", 3600},
          Case{std::nullopt, "3601", 60}, Case{std::nullopt, "0", 60},
          Case{std::nullopt, "ten", 60}, Case{std::nullopt, " 30", 60}, Case{std::nullopt, "", 60},
          Case{std::nullopt, std::nullopt, 60}}) {
        EXPECT_EQ(stopTimeoutSeconds(c.commandLine, c.preference), c.seconds)
            << c.preference.value_or("(none)");
    }
}

TEST(StopEscalation, QuitForTheGraceThenTermThenKillTenSecondsLater) {
    StopEscalation e(Duration(3.0));
    const TimePoint t0{};
    EXPECT_EQ(e.next(t0, false), Step::sendQuit);
    EXPECT_EQ(e.next(t0 + Duration(2.9), false), Step::sendQuit);
    EXPECT_EQ(e.next(t0 + Duration(3.0), false), Step::terminate);
    EXPECT_EQ(e.secondsGiven(), 3);
    // The kill delay runs from the terminate step at 3.0 s, so 12.9 s is still too early.
    EXPECT_EQ(e.next(t0 + Duration(12.9), false), Step::wait);
    EXPECT_EQ(e.next(t0 + Duration(13.0), false), Step::kill);
    EXPECT_EQ(e.next(t0 + Duration(14.0), false), Step::wait);
    EXPECT_EQ(e.next(t0 + Duration(99.0), true), Step::wait);
}

TEST(StopEscalation, AnEndedGraceStillSendsTheFirstQuitThenStopsAtOnce) {
    StopEscalation e(Duration(3600.0));
    const TimePoint t0{};
    EXPECT_EQ(e.next(t0, true), Step::sendQuit);
    // The flag overrides the 3600 s grace, and the 4.5 s that passed are reported as 4 whole
    // seconds.
    EXPECT_EQ(e.next(t0 + Duration(4.5), true), Step::terminate);
    EXPECT_EQ(e.secondsGiven(), 4);  // the time it really had
}

TEST(StopEscalation, TheNoticeNamesTheSeconds) {
    EXPECT_EQ(stoppedServerNotice(60), "The server did not quit in 60 s: stopped it.");
}

}  // namespace
}  // namespace corvane
