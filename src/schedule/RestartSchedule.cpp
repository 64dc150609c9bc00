#include "schedule/RestartSchedule.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/ChatLine.h"

namespace corvane {

using std::chrono::seconds;

namespace {

struct WarningMark {
    seconds before;
    int minutesSaid;
};
// Indexed by stage - 1.
constexpr std::array<WarningMark, 3> kWarnings{
    {{seconds{600}, 10}, {seconds{300}, 5}, {seconds{60}, 1}}};

constexpr seconds kWarningSpan{600};
// A warning is said only this close after its mark; later its figure would be wrong.
constexpr seconds kWarningLateness{60};
// A restart counts as the scheduled restarts this soon after it.
constexpr seconds kRestartCovers{600};
// A clock set back further than this was wrong, not adjusted.
constexpr seconds kClockSetBack{24 * 3600};

constexpr Duration kRequestedRestartDelay{60.0};

}  // namespace

std::string restartWarningLine(int minutesLeft) {
    return chatLine("---- The server restarts in " + std::to_string(minutesLeft) +
                    (minutesLeft == 1 ? " minute..." : " minutes..."));
}

std::string restartNowLine() {
    return chatLine("---- The server restarts now...");
}

std::string restartCancelledLine() {
    return chatLine("---- The restart is cancelled...");
}

RestartSchedule::RestartSchedule(std::vector<MinuteOfDay> times, const TimeZone& zone, WallTime now)
    : times_(std::move(times)), zone_(&zone), latestWall_(now), dealtWith_(now) {}

void RestartSchedule::setTimes(std::vector<MinuteOfDay> times) {
    times_ = std::move(times);
    nextKnown_ = false;
}

const std::optional<WallTime>& RestartSchedule::next() const {
    if (!nextKnown_) {
        next_ = nextOccurrence(dealtWith_, times_, *zone_);
        nextKnown_ = true;
    }
    return next_;
}

std::optional<WallTime> RestartSchedule::nextScheduled() const {
    return next();
}

void RestartSchedule::clockMoved(WallTime wall) {
    if (wall < latestWall_ - kClockSetBack) {
        latestWall_ = wall;
        dealtWith_ = wall;
        nextKnown_ = false;
        return;
    }
    // Set back by less: every time up to the latest wall time seen stays dealt with, since
    // dealtWith_ only ever moves forward.
    latestWall_ = std::max(latestWall_, wall);
}

void RestartSchedule::forgetWarnings() {
    warnedFor_.reset();
    warningStage_ = kNoWarning;
    warningSaid_ = false;
}

void RestartSchedule::restarted(WallTime wall, ScheduleStep& step, bool playersOn) {
    if (playersOn) step.chat.push_back(restartNowLine());
    step.restartNow = true;
    requestedAt_.reset();
    requestWarned_ = false;
    dealtWith_ = std::max(dealtWith_, wall + kRestartCovers);
    nextKnown_ = false;
    forgetWarnings();
}

ScheduleStep RestartSchedule::step(const ScheduleNow& now) {
    ScheduleStep out;
    clockMoved(now.wall);

    if (requestedAt_) {
        if (!now.runActive) {
            // The run is gone (it crashed or was quit): nothing left to restart.
            requestedAt_.reset();
            requestWarned_ = false;
        } else if (now.steady >= *requestedAt_) {
            restarted(now.wall, out, now.playersOn);
            return out;
        }
    }

    const std::optional<WallTime> next = this->next();
    if (warnedFor_ && warnedFor_ != next) {
        // The announced time is no longer scheduled (the times changed, the clock was set).
        if (warningSaid_) out.chat.push_back(restartCancelledLine());
        forgetWarnings();
    }
    if (!next) return out;

    if (*next <= now.wall) {
        // One time or several (the clock jumped forward past them): one restart, at once.
        dealtWith_ = now.wall;
        nextKnown_ = false;
        if (now.runActive) {
            restarted(now.wall, out, now.playersOn);
        } else {
            forgetWarnings();
        }
        return out;
    }

    // While a requested restart's minute runs, its warning is the one that stands.
    if (requestedAt_ || !now.runActive) return out;
    const seconds lead = *next - now.wall;
    int due = kNoWarning;
    for (int stage = 1; stage <= static_cast<int>(kWarnings.size()); ++stage)
        if (lead <= kWarnings[stage - 1].before) due = stage;
    if (due > warningStage_) {
        warnedFor_ = next;
        warningStage_ = due;
        const WarningMark& mark = kWarnings[due - 1];
        if (now.playersOn && lead > mark.before - kWarningLateness) {
            out.chat.push_back(restartWarningLine(mark.minutesSaid));
            warningSaid_ = true;
        }
    }
    return out;
}

RestartSchedule::Request RestartSchedule::requestRestart(const ScheduleNow& now,
                                                         ScheduleStep& step) {
    if (!now.runActive) return Request::noRun;
    if (requestedAt_) return Request::alreadyPending;
    clockMoved(now.wall);
    if (now.playersOn) {
        step.chat.push_back(restartWarningLine(1));
        requestedAt_ = now.steady + kRequestedRestartDelay;
        requestWarned_ = true;
    } else {
        restarted(now.wall, step, false);
    }
    return Request::started;
}

bool RestartSchedule::cancel(const ScheduleNow& now, ScheduleStep& step) {
    clockMoved(now.wall);
    bool cancelled = false;
    bool announced = false;
    if (requestedAt_) {
        cancelled = true;
        announced = requestWarned_;
        requestedAt_.reset();
        requestWarned_ = false;
    }
    const std::optional<WallTime> next = this->next();
    if (next && *next - now.wall <= kWarningSpan) {
        cancelled = true;
        announced = announced || (warnedFor_ == next && warningSaid_);
        dealtWith_ = std::max(dealtWith_, *next);
        nextKnown_ = false;
        forgetWarnings();
    }
    if (announced) step.chat.push_back(restartCancelledLine());
    return cancelled;
}

bool RestartSchedule::restartPending(const ScheduleNow& now) const {
    if (requestedAt_) return true;
    const std::optional<WallTime> next = this->next();
    return next && *next - now.wall <= kWarningSpan;
}

Duration RestartSchedule::quietFor(const ScheduleNow& now) const {
    if (requestedAt_) return Duration(0);
    const std::optional<WallTime> next = this->next();
    if (!next) return Duration::max();
    // The first warning may fall due at its mark itself: a step there must not be left out.
    const seconds lead = *next - now.wall - kWarningSpan - seconds{1};
    return lead.count() > 0 ? Duration(lead) : Duration(0);
}

}  // namespace corvane
