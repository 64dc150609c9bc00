// Scheduled and requested restarts with their in-game warnings, as a small state machine fed
// the time: it never waits and never reads a clock itself. Not synchronised: its owner
// steps it at the supervision loop's ticks, which quietFor plans, and serialises the
// requests and the cancel, which come from the main thread; one schedule belongs to one
// document's runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "schedule/RestartTimes.h"
#include "schedule/TimeZone.h"

namespace corvane {

// The texts said to the players, as full console commands.
std::string restartWarningLine(int minutes);  // "say ---- The server restarts in 10 minutes..."
std::string restartNowLine();                 // "say ---- The server restarts now..."
std::string restartCancelledLine();           // "say ---- The restart is cancelled..."

// What the schedule is told each time it is asked.
struct ScheduleNow {
    WallTime wall;           // the system clock: scheduled times are wall-clock times
    TimePoint steady;        // the monotonic clock: a requested restart's minute
    bool runActive = false;  // a server runs that a restart may quit
    bool playersOn = false;  // at least one player is on it: warnings are worth saying
};

struct ScheduleStep {
    std::vector<std::string> chat;  // "say" lines to send now, in order
    bool restartNow = false;        // quit the server without asking, then launch again
};

// Warnings come 10, 5 and 1 minutes before a scheduled time, each only when it falls due
// within a minute of its mark (a warning that a clock jump or a late run start made stale is
// left out rather than said with a wrong figure) and only with players on. At the time:
// "restarts now" and the restart. A time that falls while no run is active passes.
//
// The clock: the schedule remembers how far its wall-clock times have been dealt with.
// A clock that jumps forward past one or more times restarts once, at once. A clock set back
// never brings a time that was dealt with round again; a clock set back by more than a day
// was wrong rather than adjusted, and the schedule starts afresh from the new time. Daylight
// saving does not move the system clock at all; the zone maps each time of day to its instant.
//
// A restart, scheduled or requested, covers the scheduled times of the ten minutes after it,
// so the server is never restarted twice within one warning span.
class RestartSchedule {
  public:
    // Nothing before `now` is due. The zone must outlive the schedule.
    RestartSchedule(std::vector<MinuteOfDay> times, const TimeZone& zone, WallTime now);

    // New times (the document changed), or the same after the zone changed; a restart
    // already announced for a time no longer scheduled is called off in chat at the next
    // step.
    void setTimes(std::vector<MinuteOfDay> times);

    // What is due now.
    ScheduleStep step(const ScheduleNow& now);

    enum class Request {
        started,         // warned, restarting in a minute (or at once with nobody on)
        alreadyPending,  // a requested restart is already on its way
        noRun,           // nothing runs that could be restarted
    };
    // "Restart server": the 1-minute warning, then the restart; at once with nobody on.
    Request requestRestart(const ScheduleNow& now, ScheduleStep& step);

    // "Cancel restart": calls off a requested restart and a scheduled one that is within its
    // warning span. False when neither was pending.
    bool cancel(const ScheduleNow& now, ScheduleStep& step);

    // A restart is requested or a scheduled one is within its warning span.
    bool restartPending(const ScheduleNow& now) const;

    // The next scheduled time not yet dealt with.
    std::optional<WallTime> nextScheduled() const;

    // How long after now no step can have anything to do (a step later than that may):
    // nothing while a restart is requested or a scheduled one is within its warning span;
    // without times, forever.
    Duration quietFor(const ScheduleNow& now) const;

  private:
    static constexpr int kNoWarning = 0;

    void clockMoved(WallTime wall);
    const std::optional<WallTime>& next() const;
    void restarted(WallTime wall, ScheduleStep& step, bool playersOn);
    void forgetWarnings();

    std::vector<MinuteOfDay> times_;
    const TimeZone* zone_;
    WallTime latestWall_;                   // the latest wall-clock time seen
    WallTime dealtWith_;                    // every scheduled time up to here has been dealt with
    mutable std::optional<WallTime> next_;  // the first scheduled time after dealtWith_
    mutable bool nextKnown_ = false;
    std::optional<WallTime> warnedFor_;     // the scheduled time the warnings below belong to
    int warningStage_ = kNoWarning;         // 1: 10 minutes, 2: 5 minutes, 3: 1 minute
    bool warningSaid_ = false;              // a warning for warnedFor_ reached chat
    std::optional<TimePoint> requestedAt_;  // a requested restart's moment
    bool requestWarned_ = false;            // its 1-minute warning reached chat
};

}  // namespace corvane
