/*
 * Runs the restart schedule against simulated time and checks which chat lines and restarts come
 * out, and when. The harness holds a wall clock and a monotonic clock, moves both, hands the
 * schedule a snapshot of them with the run and player flags, and logs each answer as an event
 * stamped with the wall time. Tests change the public flags or clocks between runs, so the order
 * of those calls is part of each case. Requests and cancellations fill in a ScheduleStep outside
 * the stepping loop, and a test has to pass it to record() for it to reach the log. Expected logs
 * are compared whole, so an extra, missing or reordered event fails.
 */
#include "schedule/RestartSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RestartTimeline.h"
#include "common/Clock.h"
#include "schedule/RestartTimes.h"
#include "schedule/TimeZone.h"

namespace corvane {
namespace {

using namespace std::chrono;
using namespace test;

// Stands in the event log for the restart itself, among the chat lines. restarts() finds restarts
// by comparing this text, so no chat line may be equal to it.
const std::string kRestart = "(restart)";

// The supervision's side in virtual time: one step a second on both clocks, a restart
// taking the server away for 20 seconds.
class Supervision {
  public:
    // The rule must be one that parses, because the result is dereferenced without a check. The
    // schedule gets the same start time as the wall clock.
    Supervision(const char* rule, const char* times, WallTime start)
        : zone_(*PosixTimeZone::parse(rule)),
          wall(start),
          schedule(parseRestartTimes(times).times, zone_, start) {}

    // Built afresh from the members on each call, so a flag a test sets between two runs is seen
    // by the very next step or request.
    ScheduleNow now() const { return {wall, clock.now(), runActive, playersOn}; }

    // With sleepsWhenQuiet, the steps the schedule calls quiet are left out as the
    // supervision loop leaves them out: the next step is the first whole second after the
    // quiet time, at most ten seconds on.
    void runUntil(WallTime until) {
        // Time moves before the step, so the starting moment itself is not stepped. One-second
        // steps from a whole second end exactly on `until`; a sleeping run may end up to nine
        // seconds past it.
        while (wall < until) {
            int ahead = 1;
            if (sleepsWhenQuiet) {
                const double quiet = schedule.quietFor(now()).count();
                // A quiet time of 0 gives a step of 1 second, 3.5 gives 4, and 9 or more gives the
                // full 10. The cast cuts off the fraction, so adding one lands after the quiet
                // time and not inside it.
                ahead = quiet >= 9 ? 10 : static_cast<int>(quiet) + 1;
            }
            wall += seconds{ahead};
            clock.advance(Duration(ahead));
            stepNow();
        }
    }

    // The system clock is set: the next step sees the new time a second later.
    void setClock(WallTime to) {
        // The two clocks part here: wall time jumps to `to` while the monotonic clock gains a
        // single second, as it would in a real clock change.
        wall = to;
        clock.advance(Duration(1));
        stepNow();
    }

    void stepNow() {
        ++steps;
        // The relaunch comes before the schedule is asked, so the step made 20 seconds after a
        // restart already sees an active run. It is timed on the monotonic clock, so setting the
        // wall clock neither delays nor hastens it.
        if (relaunchAt_ && clock.now() >= *relaunchAt_) {
            relaunchAt_.reset();
            runActive = true;
        }
        record(schedule.step(now()));
    }

    void record(const ScheduleStep& step) {
        // Chat goes in ahead of the restart marker. Both carry the same wall time, so only this
        // order puts the "now" line before the restart in the log.
        for (const auto& line : step.chat) events.push_back({wall, line});
        if (step.restartNow) {
            events.push_back({wall, kRestart});
            // The run counts as down from here until the relaunch. A test that clears runActive by
            // hand sets no relaunch time, so the run then stays down until the test sets it again.
            runActive = false;
            relaunchAt_ = clock.now() + Duration(20);
        }
    }

    std::vector<Event> restarts() const {
        std::vector<Event> found;
        for (const auto& e : events)
            if (e.what == kRestart) found.push_back(e);
        return found;
    }

  private:
    // Declared ahead of `schedule` because members are built in the order of declaration and the
    // schedule's constructor is given this zone.
    PosixTimeZone zone_;

  public:
    VirtualClock clock;
    WallTime wall;
    RestartSchedule schedule;
    bool runActive = true;
    bool playersOn = true;
    bool sleepsWhenQuiet = false;
    int steps = 0;
    std::vector<Event> events;

  private:
    // Empty unless a restart made by record() is waiting for its server to come back.
    std::optional<TimePoint> relaunchAt_;
};

// The warnings and the restart of a scheduled restart at `at`, with players on.
std::vector<Event> announcedRestart(WallTime at) {
    // Listed in the order the log must have them; the last two share one time. The minutes are
    // subtracted from the moment itself, so a clock change inside the span does not bend them.
    return {{at - minutes{10}, kTen},
            {at - minutes{5}, kFive},
            {at - minutes{1}, kOne},
            {at, kNow},
            {at, kRestart}};
}

TEST(RestartSchedule, TextsExactly) {
    // Ties the functions' wording to the constants that the other tests use in their expected
    // logs.
    EXPECT_EQ(restartWarningLine(10), kTen);
    EXPECT_EQ(restartWarningLine(5), kFive);
    EXPECT_EQ(restartWarningLine(1), kOne);
    EXPECT_EQ(restartNowLine(), kNow);
    EXPECT_EQ(restartCancelledLine(), kCancelled);
}

TEST(RestartSchedule, WarnsTenFiveAndOneMinuteBeforeThenRestartsAtTheTime) {
    for (const char* rule : {kCentralEurope, kEasternUs}) {
        SCOPED_TRACE(rule);
        // This compares pointers, not text. It works because `rule` was copied from that same
        // constant in the list above.
        const int offset = rule == kCentralEurope ? 2 : -4;
        Supervision s(rule, "05:00", local(2024, 6, 1, 4, 0, offset));
        s.runUntil(local(2024, 6, 1, 5, 30, offset));
        EXPECT_EQ(s.events, announcedRestart(local(2024, 6, 1, 5, 0, offset)));
        // Once 05:00 has been served, the schedule must already point to the next day's 05:00.
        EXPECT_EQ(s.schedule.nextScheduled(), local(2024, 6, 2, 5, 0, offset));
    }
}

TEST(RestartSchedule, NobodyOnRestartsWithoutAWord) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.playersOn = false;
    s.runUntil(local(2024, 6, 1, 5, 30, 2));
    // With players off, even the "now" line is left out, so the marker stands alone.
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, PlayersWhoComeLateHearTheWarningsStillAhead) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.playersOn = false;
    s.runUntil(local(2024, 6, 1, 4, 53, 2));
    // At 04:53 the ten-minute mark of 04:50 has gone by unheard and is not made up for; 04:55 is
    // the first mark still ahead.
    s.playersOn = true;
    s.runUntil(local(2024, 6, 1, 5, 1, 2));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 55, 2), kFive},
                                            {local(2024, 6, 1, 4, 59, 2), kOne},
                                            {local(2024, 6, 1, 5, 0, 2), kNow},
                                            {local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, TimeWithoutARunPassesAndIsNotCaughtUp) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runActive = false;
    s.runUntil(local(2024, 6, 1, 5, 10, 2));
    // The run comes back ten minutes after the missed 05:00. Stepping on to noon shows that no
    // late restart follows, and the next day's warnings are still far off.
    s.runActive = true;
    s.runUntil(local(2024, 6, 1, 12, 0, 2));
    EXPECT_TRUE(s.events.empty());
}

TEST(RestartSchedule, RunStartedInsideTheWarningSpanGetsOnlyTheWarningsStillTrue) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runActive = false;
    s.runUntil(local(2024, 6, 1, 4, 56, 2, 30));
    s.runActive = true;
    s.runUntil(local(2024, 6, 1, 5, 1, 2));
    // The 5-minute mark is a minute and a half back: saying it now would be wrong.
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 59, 2), kOne},
                                            {local(2024, 6, 1, 5, 0, 2), kNow},
                                            {local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, ClockJumpingForwardPastTimesRestartsOnceAtOnce) {
    struct Case {
        const char* what;
        WallTime jumpTo;
    };
    const Case cases[] = {
        {"past one time", local(2024, 6, 1, 6, 0, 2)},
        {"past three times", local(2024, 6, 2, 18, 0, 2)},
        {"into the time itself", local(2024, 6, 1, 5, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Supervision s(kCentralEurope, "05:00 17:30", local(2024, 6, 1, 4, 0, 2));
        s.runUntil(local(2024, 6, 1, 4, 30, 2));
        s.setClock(c.jumpTo);
        // However many times the jump passes, there is one "now" line and one restart, both
        // stamped with the new time, and no minute warnings.
        EXPECT_EQ(s.events, (std::vector<Event>{{c.jumpTo, kNow}, {c.jumpTo, kRestart}}));
        // And nothing more until the next time comes round.
        const WallTime next = *s.schedule.nextScheduled();
        EXPECT_GT(next, c.jumpTo);
        // Eleven minutes before the next time is just short of its ten-minute warning, so the
        // count must still be two. After the jump to 06:00, for instance, the next time is 17:30
        // and the run goes on to 17:19.
        s.runUntil(next - minutes{11});
        EXPECT_EQ(s.events.size(), 2u);
    }
}

TEST(RestartSchedule, ClockJumpingForwardIntoTheSpanGivesTheNextTrueWarning) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 4, 30, 2));
    // The jump from 04:30 to 04:57 skips the ten- and five-minute marks. They are dropped, and the
    // one-minute warning at 04:59 is the first one said.
    s.setClock(local(2024, 6, 1, 4, 57, 2));
    s.runUntil(local(2024, 6, 1, 5, 1, 2));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 59, 2), kOne},
                                            {local(2024, 6, 1, 5, 0, 2), kNow},
                                            {local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, ClockSetBackNeverRepeatsATime) {
    Supervision s(kCentralEurope, "05:00 17:30", local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 5, 20, 2));
    ASSERT_EQ(s.events, announcedRestart(local(2024, 6, 1, 5, 0, 2)));
    s.setClock(local(2024, 6, 1, 4, 30, 2));
    // The wall clock passes 05:00 a second time here without effect. Stopping at 17:00 keeps clear
    // of the 17:20 warning, so the log must be unchanged; the run to 18:00 then adds the restart
    // of 17:30.
    s.runUntil(local(2024, 6, 1, 17, 0, 2));
    EXPECT_EQ(s.events, announcedRestart(local(2024, 6, 1, 5, 0, 2)));
    s.runUntil(local(2024, 6, 1, 18, 0, 2));
    EXPECT_EQ(s.restarts().size(), 2u);
}

TEST(RestartSchedule, ClockSetBackInsideTheSpanRepeatsNoWarning) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 4, 56, 2));
    // The ten- and five-minute warnings were given before this. 04:50 and 04:55 come round again
    // and must stay silent, while the one-minute warning, not yet given, is still due.
    s.setClock(local(2024, 6, 1, 4, 40, 2));
    s.runUntil(local(2024, 6, 1, 5, 10, 2));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 50, 2), kTen},
                                            {local(2024, 6, 1, 4, 55, 2), kFive},
                                            {local(2024, 6, 1, 4, 59, 2), kOne},
                                            {local(2024, 6, 1, 5, 0, 2), kNow},
                                            {local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, ClockSetBackByMoreThanADayStartsAfresh) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 3, 4, 0, 2));
    s.playersOn = false;
    s.runUntil(local(2024, 6, 3, 5, 20, 2));
    ASSERT_EQ(s.restarts().size(), 1u);
    // The clock was two days ahead; now it is right.
    s.setClock(local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 5, 20, 2));
    // Events are in the order they happened, not by date, so the restart of 3 June comes before
    // that of 1 June.
    EXPECT_EQ(s.restarts(), (std::vector<Event>{{local(2024, 6, 3, 5, 0, 2), kRestart},
                                                {local(2024, 6, 1, 5, 0, 2), kRestart}}));
}

TEST(RestartSchedule, SkippedHourRunsAtItsEndWithWarningsInRealMinutes) {
    // 31 March 2024, Central Europe: 02:00 CET is followed by 03:00 CEST.
    Supervision s(kCentralEurope, "02:30", local(2024, 3, 31, 1, 0, 1));
    s.runUntil(local(2024, 3, 31, 4, 0, 2));
    // 02:30 does not exist that night, so the restart falls at 03:00 CEST, the moment 02:00 CET
    // would have been. The ten-minute warning is then at 01:50 CET, ten real minutes ahead.
    EXPECT_EQ(s.events, announcedRestart(local(2024, 3, 31, 3, 0, 2)));
}

TEST(RestartSchedule, RepeatedHourRunsOnce) {
    // 27 October 2024, Central Europe: 02:00-03:00 passes first in CEST, then in CET.
    Supervision s(kCentralEurope, "02:30", local(2024, 10, 27, 1, 0, 2));
    // The start is at offset +2 and the end at +1, so the run lasts four hours and covers both
    // passes of 02:30. Only the first, in CEST, may restart.
    s.runUntil(local(2024, 10, 27, 4, 0, 1));
    EXPECT_EQ(s.events, announcedRestart(local(2024, 10, 27, 2, 30, 2)));
    // Eastern US, 3 November 2024: 01:00-02:00 passes twice.
    Supervision us(kEasternUs, "01:30", local(2024, 11, 3, 0, 0, -4));
    us.runUntil(local(2024, 11, 3, 3, 0, -5));
    EXPECT_EQ(us.events, announcedRestart(local(2024, 11, 3, 1, 30, -4)));
}

TEST(RestartSchedule, RequestedRestartWarnsAMinuteAhead) {
    Supervision s(kEasternUs, "", local(2024, 6, 1, 12, 0, -4));
    s.runUntil(local(2024, 6, 1, 12, 10, -4));
    ScheduleStep step;
    ASSERT_EQ(s.schedule.requestRestart(s.now(), step), RestartSchedule::Request::started);
    // requestRestart() puts the one-minute warning into `step`; without this call it would be
    // missing from the log.
    s.record(step);
    ScheduleStep again;
    // A second request adds no warning and does not move the first: the restart still comes at
    // 12:11, a minute after the request at 12:10.
    EXPECT_EQ(s.schedule.requestRestart(s.now(), again), RestartSchedule::Request::alreadyPending);
    EXPECT_TRUE(again.chat.empty());
    EXPECT_TRUE(s.schedule.restartPending(s.now()));
    s.runUntil(local(2024, 6, 1, 12, 15, -4));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 12, 10, -4), kOne},
                                            {local(2024, 6, 1, 12, 11, -4), kNow},
                                            {local(2024, 6, 1, 12, 11, -4), kRestart}}));
    EXPECT_FALSE(s.schedule.restartPending(s.now()));
}

TEST(RestartSchedule, RequestedRestartFollowsTheMonotonicClock) {
    Supervision s(kEasternUs, "", local(2024, 6, 1, 12, 0, -4));
    ScheduleStep step;
    s.schedule.requestRestart(s.now(), step);
    s.record(step);
    // Setting the wall clock an hour ahead does not shorten the players' minute.
    s.setClock(local(2024, 6, 1, 13, 0, -4));
    s.runUntil(local(2024, 6, 1, 13, 2, -4));
    // The request is made at 12:00:00. Setting the clock uses up one second of the minute, so 59
    // are left when the wall clock reads 13:00:00, and the restart is stamped 13:00:59.
    EXPECT_EQ(s.restarts(), (std::vector<Event>{{local(2024, 6, 1, 13, 0, -4, 59), kRestart}}));
}

TEST(RestartSchedule, RequestedRestartWithNobodyOnIsAtOnceAndWithoutARunRefused) {
    Supervision s(kEasternUs, "", local(2024, 6, 1, 12, 0, -4));
    s.playersOn = false;
    ScheduleStep step;
    ASSERT_EQ(s.schedule.requestRestart(s.now(), step), RestartSchedule::Request::started);
    EXPECT_TRUE(step.chat.empty());
    // With nobody to warn, the restart is ordered in the answer to the request itself, not by a
    // later step.
    EXPECT_TRUE(step.restartNow);

    // `step` was not passed to record(), so the run still counts as active and has to be ended by
    // hand for the refusal.
    s.runActive = false;
    ScheduleStep refused;
    EXPECT_EQ(s.schedule.requestRestart(s.now(), refused), RestartSchedule::Request::noRun);
    EXPECT_TRUE(refused.chat.empty());
    EXPECT_FALSE(refused.restartNow);
}

TEST(RestartSchedule, RequestedRestartDroppedWhenTheRunEnds) {
    Supervision s(kEasternUs, "", local(2024, 6, 1, 12, 0, -4));
    ScheduleStep step;
    s.schedule.requestRestart(s.now(), step);
    s.record(step);
    s.runUntil(local(2024, 6, 1, 12, 0, -4, 30));
    s.runActive = false;  // it crashed
    // These ten seconds are stepped with the run down, which lets the schedule see that it ended.
    // The new run must then get past 12:01, when the requested restart was due, without one.
    s.runUntil(local(2024, 6, 1, 12, 0, -4, 40));
    s.runActive = true;  // and was started again
    s.runUntil(local(2024, 6, 1, 12, 5, -4));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 12, 0, -4), kOne}}));
}

TEST(RestartSchedule, RestartCoversTheScheduledTimeTenMinutesAfterIt) {
    Supervision s(kEasternUs, "05:00", local(2024, 6, 1, 4, 0, -4));
    s.runUntil(local(2024, 6, 1, 4, 52, -4));
    ScheduleStep step;
    s.schedule.requestRestart(s.now(), step);
    s.record(step);
    // The requested restart at 04:53 stands in for the one at 05:00. The server is back 20 seconds
    // later, yet the marks at 04:55 and 04:59 and the time itself pass in silence.
    s.runUntil(local(2024, 6, 1, 6, 0, -4));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 50, -4), kTen},
                                            {local(2024, 6, 1, 4, 52, -4), kOne},
                                            {local(2024, 6, 1, 4, 53, -4), kNow},
                                            {local(2024, 6, 1, 4, 53, -4), kRestart}}));
    // The covered time is used up, so the next one is tomorrow's.
    EXPECT_EQ(s.schedule.nextScheduled(), local(2024, 6, 2, 5, 0, -4));
}

TEST(RestartSchedule, CancelCallsOffTheAnnouncedScheduledRestart) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 4, 56, 2));
    ASSERT_TRUE(s.schedule.restartPending(s.now()));
    ScheduleStep step;
    // At 04:56 the restart is four minutes off and already announced, so calling it off also
    // yields a chat line for the players.
    EXPECT_TRUE(s.schedule.cancel(s.now(), step));
    s.record(step);
    EXPECT_FALSE(s.schedule.restartPending(s.now()));
    s.runUntil(local(2024, 6, 2, 5, 1, 2));
    const WallTime today = local(2024, 6, 1, 5, 0, 2);
    std::vector<Event> expected{
        {today - minutes{10}, kTen}, {today - minutes{5}, kFive}, {today - minutes{4}, kCancelled}};
    // Cancelling drops just today's restart; tomorrow's comes with its full set of warnings.
    for (const auto& e : announcedRestart(today + days{1})) expected.push_back(e);
    EXPECT_EQ(s.events, expected);
}

TEST(RestartSchedule, CancelCallsOffARequestedRestart) {
    Supervision s(kCentralEurope, "", local(2024, 6, 1, 4, 0, 2));
    ScheduleStep step;
    s.schedule.requestRestart(s.now(), step);
    s.record(step);
    s.runUntil(local(2024, 6, 1, 4, 0, 2, 30));
    ScheduleStep cancelled;
    EXPECT_TRUE(s.schedule.cancel(s.now(), cancelled));
    s.record(cancelled);
    // Runs on past 04:01, when the requested restart would have come, to show that it stays off.
    s.runUntil(local(2024, 6, 1, 4, 5, 2));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 0, 2), kOne},
                                            {local(2024, 6, 1, 4, 0, 2, 30), kCancelled}}));
}

TEST(RestartSchedule, CancelWithNothingPendingOrNothingSaid) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    ScheduleStep step;
    // An hour ahead is not pending yet.
    EXPECT_FALSE(s.schedule.restartPending(s.now()));
    // A cancel with nothing pending returns false and leaves `step` empty, which is why the same
    // object can be used again below.
    EXPECT_FALSE(s.schedule.cancel(s.now(), step));
    EXPECT_TRUE(step.chat.empty());
    // Pending, but nobody was on to be warned: called off without a word.
    s.playersOn = false;
    s.runUntil(local(2024, 6, 1, 4, 58, 2));
    // A restart is pending by its time alone, whether or not it was announced. The cancel succeeds
    // two minutes ahead, and 05:00 then passes without a restart.
    EXPECT_TRUE(s.schedule.cancel(s.now(), step));
    EXPECT_TRUE(step.chat.empty());
    s.runUntil(local(2024, 6, 1, 6, 0, 2));
    EXPECT_TRUE(s.events.empty());
}

TEST(RestartSchedule, TimesChangedAfterAWarningCallTheRestartOff) {
    Supervision s(kCentralEurope, "05:00", local(2024, 6, 1, 4, 0, 2));
    s.runUntil(local(2024, 6, 1, 4, 52, 2));
    // setTimes() takes neither the time nor a step to fill in, so the cancellation line comes with
    // the next step, at 04:52:01.
    s.schedule.setTimes(parseRestartTimes("17:30").times);
    s.runUntil(local(2024, 6, 1, 6, 0, 2));
    EXPECT_EQ(s.events, (std::vector<Event>{{local(2024, 6, 1, 4, 50, 2), kTen},
                                            {local(2024, 6, 1, 4, 52, 2, 1), kCancelled}}));
    EXPECT_EQ(s.schedule.nextScheduled(), local(2024, 6, 1, 17, 30, 2));
}

// A week of supervision, one step a second, with two times a day and a daylight-saving
// change inside it: the restarts fall exactly on the times, each with its three warnings
// exactly before, and nothing else is said.
TEST(RestartSchedule, SimulatedWeekWithTwoTimesADay) {
    struct Week {
        const char* rule;
        const char* times;
        sys_days first;
        // In each row the fourth day after `first` is the day of the change: 23 October + 4 is 27
        // October, 6 March + 4 is 10 March, 27 March + 4 is 31 March.
        int changeDay;  // days after `first`; from this day on, the offset is `after`
        int before, after;
    };
    const Week weeks[] = {
        {kCentralEurope, "05:00 17:30", sys_days{2024y / October / 23}, 4, 2, 1},
        {kEasternUs, "05:00 17:30", sys_days{2024y / March / 6}, 4, -5, -4},
        {kCentralEurope, "02:30 17:30", sys_days{2024y / March / 27}, 4, 1, 2},
    };
    // Stepped each second, and stepped only where the schedule is not quiet: the same week.
    for (const auto& [w, sleeps] :
         {std::pair{weeks[0], false}, std::pair{weeks[1], false}, std::pair{weeks[2], false},
          std::pair{weeks[0], true}, std::pair{weeks[1], true}, std::pair{weeks[2], true}}) {
        SCOPED_TRACE(std::string(w.rule) + " " + w.times + (sleeps ? ", sleeping" : ""));
        const auto times = parseRestartTimes(w.times).times;
        // Off the minute, so a sleep of ten seconds never lands on a mark by chance.
        Supervision s(w.rule, w.times, on(w.first, 0, 0, w.before, 7));
        s.sleepsWhenQuiet = sleeps;
        // The end lies after the change, hence the `after` offset. The week is therefore an hour
        // longer or shorter in real time than seven plain days.
        const WallTime end = on(w.first + days{7}, 0, 0, w.after);
        s.runUntil(end);
        // A week is 604800 seconds.
        if (sleeps) {
            // The bound is 120960 steps, an average of about five seconds each. Sleeping the full
            // ten seconds throughout would take about half as many, which leaves room for the
            // single steps near the marks.
            EXPECT_LT(s.steps, 604800 / 5);
        }

        std::vector<Event> expected;
        for (int d = 0; d < 7; ++d) {
            for (const MinuteOfDay t : times) {
                // Times are minutes after midnight: 17:30 is 1050, which gives hour 17 and minute
                // 30.
                int h = t / 60, m = t % 60;
                // The change day counts wholly as `after`, because its times come later than the
                // change in the night. The skipped 02:30 is handled just below.
                const int offset = d < w.changeDay ? w.before : w.after;
                // 02:30 on the day the clocks skip it falls on 03:00 of the new offset.
                if (d == w.changeDay && h == 2 && w.after > w.before) {
                    h = 3;
                    m = 0;
                }
                for (const auto& e : announcedRestart(on(w.first + days{d}, h, m, offset)))
                    expected.push_back(e);
            }
        }
        // Seven days with two times each, and five events for each time, make 70.
        EXPECT_EQ(s.events.size(), 14u * 5u);
        EXPECT_EQ(s.events, expected);
        const auto zone = PosixTimeZone::parse(w.rule);
        ASSERT_TRUE(zone);
        // A sleeping run may have gone a few seconds past `end`, but the next time is hours away,
        // so the answer is the same for both ways of stepping.
        EXPECT_EQ(s.schedule.nextScheduled(), nextOccurrence(end, times, *zone));
    }
}

}  // namespace
}  // namespace corvane
