/*
 * Decides when a server run is followed by another: at a scheduled time, on request, after a
 * crash, or after a relaunch that failed. The entry points that need settings or the host's state
 * read them first, change the shared state under mutex_ while filling an Outcome, and let
 * carryOut() pass that to the host once the lock is released. A planned restart moves through
 * three marks: quittingForRestart_ while the server is asked to quit, waitingFor_ while a wake is
 * due, and inFlight_ while the launch is made. A crash joins at waitingFor_. runStarted() and
 * runEnded() consume the marks, which is how they tell an unattended launch from an
 * administrator's.
 */
#include "app/RestartControl.h"

#include <utility>

#include "schedule/RestartTimes.h"

namespace corvane {

namespace {

// The schedule source also stands for requested restarts, both for the quit and for the relaunch
// after it. The crash source is used only when relaunching after a crash.
const CommandSource kScheduleSource{CommandSource::Kind::schedule, {}};
const CommandSource kCrashSource{CommandSource::Kind::crashRestart, {}};

WallTime wallNow(const WallClock& wall) {
    return WallTime{std::chrono::seconds{wall.now()}};
}

}  // namespace

std::string invalidRestartTimesLine(std::string_view text, std::string_view why) {
    return "The restart times \"" + std::string(text) + "\" are not valid (" + std::string(why) +
           "): no restart is scheduled.";
}

RestartControl::RestartControl(RestartHost& host, const ServerSettings& settings, Clock& clock,
                               const WallClock& wall, const TimeZone& zone)
    : host_(host),
      settings_(settings),
      clock_(clock),
      wall_(wall),
      // The document's times reach the schedule at the first run's start.
      schedule_({}, zone, wallNow(wall)) {}

// running and playersOn are passed in because callers ask the host for them before taking mutex_.
// Both clocks are read here, together, so the schedule gets one moment in both.
ScheduleNow RestartControl::scheduleNow(bool running, bool playersOn) const {
    return {wallNow(wall_), clock_.now(), running, playersOn};
}

// Read from the settings at each call, so an edit counts from the next decision. forceOn overrides
// only the switch; the limit and the window stay as the settings give them.
CrashRestartSettings RestartControl::crashSettings(bool forceOn) const {
    CrashRestartSettings crash = CrashRestartSettings::fromDocument(
        settings_.text("restartOnCrash"), settings_.text("restartLimit"),
        settings_.text("restartWindow"));
    // A restart Corvane began itself promised a relaunch: one the launch refuses is tried
    // again under the storm guard even where crash restarts are off.
    if (forceOn) crash.enabled = true;
    return crash;
}

// Call with mutex_ held. The text is remembered before it is parsed, so an invalid one is reported
// once and not again at every step().
void RestartControl::readTimes(const std::string& text, Outcome& out) {
    if (text == timesText_) return;
    timesText_ = text;
    RestartTimesParse parsed = parseRestartTimes(text);
    // The window refuses such a text; a document edited by hand may still hold one.
    if (!parsed) out.console.push_back(invalidRestartTimesLine(text, parsed.error));
    // Also reached after a failed parse, so times from the previous text do not stay in force.
    schedule_.setTimes(std::move(parsed.times));
}

// Call with mutex_ held. Only runStarted() calls it, so a limit or window edited during a run is
// remarked on at the next start, and an unchanged pair is not remarked on again.
void RestartControl::readNumbers(std::pair<std::string, std::string> texts, Outcome& out) {
    if (texts == numbersText_) return;
    for (std::string& note : restartNumberNotes(texts.first, texts.second)) {
        out.console.push_back(std::move(note));
    }
    numbersText_ = std::move(texts);
}

// Call with mutex_ held. Nothing is sent yet: carryOut() asks the host to quit after the lock is
// released, and takes quittingForRestart_ back if the host declines.
void RestartControl::quitForRestart(std::string_view why, Outcome& out) {
    quittingForRestart_ = true;
    requestPending_ = false;
    out.console.emplace_back(why);
    out.status = {std::string(why), false};
    out.quit = true;
}

// Call with mutex_ held. waitingFor_ is set before carryOut() asks for the wake, so even a wake
// with no delay finds it. With the action none, out stays as the caller filled it, which
// relaunch() relies on.
void RestartControl::decided(const CrashRestartDecision& decision, Relaunch kind, Outcome& out) {
    switch (decision.action) {
        case CrashRestartDecision::Action::none:
            return;
        case CrashRestartDecision::Action::restart:
            waitingFor_ = kind;
            out.console.push_back(decision.message);
            out.status = {decision.message, false};
            out.waiting = true;
            out.wake = decision.delay;
            return;
        case CrashRestartDecision::Action::giveUp:
            waitingFor_ = Relaunch::none;
            out.console.push_back(decision.message);
            out.status = {decision.message, true};
            out.waiting = false;
            out.gaveUp = true;
            out.crashes = decision.crashes;
            out.failedRestarts = decision.failedRestarts;
            return;
    }
}

// Call with mutex_ released, since a declined quit takes it here. Chat goes out before the quit,
// while the server can still pass it on, and a wake is cancelled before a new one is set, so the
// new one would survive.
void RestartControl::carryOut(Outcome& out) {
    for (const std::string& line : out.chat) host_.say(line, out.chatSource);
    for (const std::string& line : out.console) host_.consoleLine(line);
    if (out.status) host_.showStatus(out.status->first, out.status->second);
    if (out.quit && !host_.quitForRestart(kScheduleSource)) {
        // Someone else asked it to quit first: that quit is theirs, not a restart.
        std::lock_guard lock(mutex_);
        quittingForRestart_ = false;
    }
    if (out.cancelWake) host_.cancelWake();
    if (out.waiting) host_.waitingToRestart(*out.waiting);
    if (out.wake) host_.wakeAfter(*out.wake);
    if (out.count) host_.restartCountChanged(*out.count);
    if (out.gaveUp) host_.gaveUp(out.crashes, out.failedRestarts);
}

void RestartControl::runStarted() {
    const std::string times = settings_.text("restartTimes");
    std::pair<std::string, std::string> numbers{settings_.text("restartLimit"),
                                                settings_.text("restartWindow")};
    Outcome out;
    {
        std::lock_guard lock(mutex_);
        endingSettings_.reset();
        readNumbers(std::move(numbers), out);
        // Taking the mark here means that runEnded() will not mistake the end of this run for a
        // relaunch that failed to start.
        const Relaunch launched = std::exchange(inFlight_, Relaunch::none);
        const auto launch = launched == Relaunch::none ? CrashRestartPolicy::Launch::byAdministrator
                                                       : CrashRestartPolicy::Launch::unattended;
        policy_.runStarted(clock_.now(), launch);
        quittingForRestart_ = false;
        requestPending_ = false;
        if (launch == CrashRestartPolicy::Launch::unattended) {
            // Counted once it runs: a relaunch whose server never started is no restart.
            out.count = ++restartCount_;
        } else {
            // An administrator's launch starts afresh: after two unattended restarts the count
            // goes from 2 to 0, and the host hears of it only because it was not 0 already. A
            // relaunch still waiting is dropped, or its wake would try to launch beside this run.
            calledOff_ = false;
            if (restartCount_ != 0) out.count = 0;
            restartCount_ = 0;
            if (waitingFor_ != Relaunch::none) {
                waitingFor_ = Relaunch::none;
                out.cancelWake = true;
                out.waiting = false;
            }
        }
        // Before the step below, so that the times just read are the ones it moves past.
        readTimes(times, out);
        // The times that fell while no server ran pass without a restart.
        schedule_.step(scheduleNow(false, false));
    }
    carryOut(out);
}

void RestartControl::step() {
    const bool running = host_.serverRunning();
    const bool playersOn = running && host_.playersOn();
    const std::string times = settings_.text("restartTimes");
    Outcome out;
    out.chatSource = kScheduleSource;
    {
        std::lock_guard lock(mutex_);
        readTimes(times, out);
        const ScheduleStep step = schedule_.step(scheduleNow(running, playersOn));
        out.chat = step.chat;
        if (step.restartNow) {
            // requestPending_ picks the text before quitForRestart() clears it.
            quitForRestart(requestPending_ ? kRequestedRestartText : kScheduledRestartText, out);
        }
    }
    carryOut(out);
}

// Zero means step() should not be put off: either the settings hold times it has not read yet, so
// the schedule would answer from old ones, or a restart's quit is under way.
Duration RestartControl::quietFor() const {
    const std::string times = settings_.text("restartTimes");
    std::lock_guard lock(mutex_);
    if (times != timesText_ || quittingForRestart_) return Duration(0);
    return schedule_.quietFor(scheduleNow(false, false));
}

// To be called before runEnded() for the same end. The settings used here are kept for it, so an
// edit between the two calls cannot make the decision contradict the line given here. No value
// means that the end was no crash, or that the policy is still to decide.
std::optional<std::string> RestartControl::unrestartedCrash(const ServerEnd& end) {
    if (end.kind != ServerEnd::Kind::crashed) return std::nullopt;
    const CrashRestartSettings crash = crashSettings(false);
    std::lock_guard lock(mutex_);
    endingSettings_ = crash;
    if (crash.enabled && !calledOff_ && !policy_.gaveUp()) return std::nullopt;
    return crashLine(serverEndDescription(end.waitStatus));
}

void RestartControl::runEnded(const ServerEnd& end) {
    const CrashRestartSettings now = crashSettings(false);
    const CrashRestartSettings promised = crashSettings(true);
    Outcome out;
    {
        std::lock_guard lock(mutex_);
        // A crash is decided as its status line said it would be.
        const CrashRestartSettings crash =
            std::exchange(endingSettings_, std::nullopt).value_or(now);
        // The marks are taken before the calledOff_ check below, so that an early return leaves
        // none of them behind for the next run.
        const bool restartQuit = std::exchange(quittingForRestart_, false);
        const Relaunch launched = std::exchange(inFlight_, Relaunch::none);
        requestPending_ = false;
        // The run is gone: a requested restart goes with it.
        schedule_.step(scheduleNow(false, false));
        // From here on now is the time, hiding the settings of the same name above.
        const TimePoint now = clock_.now();
        // Asked to quit meanwhile: the run ends here, however it ended.
        if (calledOff_) return;
        switch (end.kind) {
            case ServerEnd::Kind::afterQuit:
            case ServerEnd::Kind::forcedStop:
                // Without the mark, the quit or stop was somebody else's and nothing follows it.
                if (restartQuit) {
                    // Again at once, on the main thread, once the run is wholly over.
                    waitingFor_ = Relaunch::afterRestart;
                    out.waiting = true;
                    out.wake = Duration(0);
                }
                break;
            case ServerEnd::Kind::notExecuted:
                // Only a relaunch of ours is a failed restart; the administrator's own launch
                // reported its failure and is over.
                if (launched != Relaunch::none) {
                    // The kind is handed on, so a restart that fails to start keeps its promise
                    // over further tries: with crash restarts off, afterRestart is still decided
                    // with them forced on, while afterCrash is not.
                    decided(
                        policy_.relaunchFailed(
                            end.reason, now, launched == Relaunch::afterRestart ? promised : crash),
                        launched, out);
                }
                break;
            case ServerEnd::Kind::crashed:
                decided(policy_.runEnded(end, now, crash), Relaunch::afterCrash, out);
                break;
        }
    }
    carryOut(out);
}

// Taking waitingFor_ under the lock lets one wait lead to one relaunch at most. The lock is
// released before relaunch(), which takes it again.
void RestartControl::relaunchDue() {
    Relaunch kind = Relaunch::none;
    {
        std::lock_guard lock(mutex_);
        kind = std::exchange(waitingFor_, Relaunch::none);
    }
    // A wake that a cancel, an administrator's launch or a newer wait made stale.
    if (kind != Relaunch::none) relaunch(kind);
}

void RestartControl::relaunch(Relaunch kind) {
    const CrashRestartSettings settings = crashSettings(kind == Relaunch::afterRestart);
    {
        std::lock_guard lock(mutex_);
        // Set before the launch, because the run may start, or even end, before launchUnattended()
        // returns. Set later, runStarted() would take it for an administrator's launch and reset
        // the count.
        inFlight_ = kind;
    }
    const CommandResult result =
        host_.launchUnattended(kind == Relaunch::afterCrash ? kCrashSource : kScheduleSource);
    // Done: the run is the supervision's now, and may have ended already.
    if (result.ok()) return;
    Outcome out;
    {
        std::lock_guard lock(mutex_);
        // A refused launch is not taken up by runStarted(), so the mark is cleared here; left set,
        // the administrator's next launch would count as unattended.
        inFlight_ = Relaunch::none;
        const CrashRestartDecision decision =
            policy_.relaunchFailed(result.message, clock_.now(), settings);
        if (decision.action == CrashRestartDecision::Action::none) {
            // Crash restarts were turned off meanwhile: the reason is all there is to say.
            out.console.push_back(result.message);
            out.status = {result.message, false};
            out.waiting = false;
        }
        decided(decision, kind, out);
    }
    carryOut(out);
}

// A refusal returns before carryOut(), so it sends no chat and changes nothing at the host. A
// relaunch already waiting is refused first, then a quit under way, and only then is the schedule
// asked.
CommandResult RestartControl::requestRestart(const CommandSource& source) {
    const bool running = host_.serverRunning();
    const bool playersOn = running && host_.playersOn();
    Outcome out;
    out.chatSource = source;
    {
        std::lock_guard lock(mutex_);
        if (waitingFor_ != Relaunch::none) {
            return CommandResult::refusal(CommandResult::Code::wrongPhase,
                                          std::string(kWaitingRefusal));
        }
        if (quittingForRestart_) {
            return CommandResult::refusal(CommandResult::Code::wrongPhase,
                                          std::string(kRestartPendingRefusal));
        }
        ScheduleStep step;
        switch (schedule_.requestRestart(scheduleNow(running, playersOn), step)) {
            case RestartSchedule::Request::noRun:
                return CommandResult::refusal(CommandResult::Code::noRun,
                                              std::string(kNoServerRefusal));
            case RestartSchedule::Request::alreadyPending:
                return CommandResult::refusal(CommandResult::Code::wrongPhase,
                                              std::string(kRestartPendingRefusal));
            case RestartSchedule::Request::started:
                break;
        }
        // Before quitForRestart(), which clears it: in the other order the flag would stay set
        // while the server quits.
        requestPending_ = true;
        out.chat = std::move(step.chat);
        if (step.restartNow) quitForRestart(kRequestedRestartText, out);
    }
    carryOut(out);
    return CommandResult::done();
}

// Both a restart pending in the schedule and a relaunch waiting for its wake are tried, and either
// is enough for success. calledOff_ is left alone, so a later crash may still be restarted, unlike
// after callOff().
CommandResult RestartControl::cancelRestart(const CommandSource& source) {
    const bool running = host_.serverRunning();
    const bool playersOn = running && host_.playersOn();
    Outcome out;
    out.chatSource = source;
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        ScheduleStep step;
        if (schedule_.cancel(scheduleNow(running, playersOn), step)) {
            cancelled = true;
            requestPending_ = false;
            out.chat = std::move(step.chat);
        }
        if (waitingFor_ != Relaunch::none) {
            cancelled = true;
            waitingFor_ = Relaunch::none;
            out.cancelWake = true;
            out.waiting = false;
            out.console.emplace_back(kRestartCalledOffText);
            out.status = {std::string(kRestartCalledOffText), false};
        }
    }
    carryOut(out);
    if (!cancelled) {
        return CommandResult::refusal(CommandResult::Code::wrongPhase,
                                      std::string(kNoRestartRefusal));
    }
    return CommandResult::done();
}

// Set even when nothing waits, calledOff_ also covers a run still going: runEnded() then
// relaunches nothing, however it ends. It lasts until an administrator's launch. No text is shown
// here; the caller learns from the result whether a waiting relaunch was dropped.
bool RestartControl::callOff() {
    Outcome out;
    bool wasWaiting = false;
    {
        std::lock_guard lock(mutex_);
        wasWaiting = waitingFor_ != Relaunch::none;
        waitingFor_ = Relaunch::none;
        calledOff_ = true;
        if (wasWaiting) {
            out.cancelWake = true;
            out.waiting = false;
        }
    }
    carryOut(out);
    return wasWaiting;
}

// Unattended relaunches that got running since the administrator's last launch; refused or failed
// ones are not in it.
int RestartControl::restartCount() const {
    std::lock_guard lock(mutex_);
    return restartCount_;
}

bool RestartControl::waiting() const {
    std::lock_guard lock(mutex_);
    return waitingFor_ != Relaunch::none;
}

// Locked because runStarted(), runEnded() and relaunch() call on the policy under the same mutex.
bool RestartControl::gaveUp() const {
    std::lock_guard lock(mutex_);
    return policy_.gaveUp();
}

std::size_t RestartControl::rememberedCrashes() const {
    std::lock_guard lock(mutex_);
    return policy_.rememberedEvents();
}

}  // namespace corvane
