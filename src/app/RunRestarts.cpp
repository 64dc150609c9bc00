/*
 * Carries out a restart control's decisions on a run and feeds the run's events back to it. Start,
 * ticks and end go to the control, which answers through the host methods: console lines, window
 * texts, a wake, a new launch. A wake asked for between runEnded and afterRun is held, and
 * afterRun arms it, so each runEnded needs its afterRun. An armed wake ends as a task posted to
 * the main thread, which calls relaunchDue.
 */
#include "app/RunRestarts.h"

#include <cctype>

#include "app/LocalRun.h"

namespace corvane {

// The order of the tests decides. A server that ignored "quit" and was stopped has both quitSent
// and stoppedByCorvane set, and must come out as a forced stop, so that flag is tested first.
ServerEnd serverEndOf(const RunEndFacts& facts) {
    if (!facts.startFailure.empty()) return ServerEnd::notExecuted(facts.startFailure);
    if (facts.abandoned) return ServerEnd::afterQuit();
    if (facts.stoppedByCorvane) return ServerEnd::forcedStop();
    if (facts.quitSent) return ServerEnd::afterQuit();
    // A process that cannot tell how it ended ended without being asked: a crash all the same.
    return ServerEnd::crashed(facts.waitStatus.value_or(0));
}

bool isQuitCommand(std::string_view command) {
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t')) {
        command.remove_prefix(1);
    }
    constexpr std::string_view quit = "quit";
    if (command.size() < quit.size()) return false;
    for (std::size_t i = 0; i < quit.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can
        // be.
        if (std::tolower(static_cast<unsigned char>(command[i])) != quit[i]) return false;
    }
    // The word has to end here: "  QUIT now" and "quit;status" match, "quitter" does not.
    return command.size() == quit.size() || command[quit.size()] == ' ' ||
           command[quit.size()] == '\t' || command[quit.size()] == ';';
}

std::string restartCountText(int count) {
    return "Restarts since the launch: " + std::to_string(count);
}

RunRestarts::RunRestarts(LocalRun& run, Controls& controls, Platform& platform,
                         const ServerSettings& settings, ServerSession& session,
                         ConsoleChannel& console, Clock& clock)
    : run_(run),
      controls_(controls),
      platform_(platform),
      settings_(settings),
      session_(session),
      console_(console),
      clock_(clock),
      control_(std::make_unique<RestartControl>(*this, settings, clock, systemWall_, systemZone_)),
      timer_(clock) {
    controls_.setText(outlet::manRestartCount, restartCountText(0));
    // Until a server runs (LocalRun follows its phase with both).
    controls_.setEnabled(outlet::restartMenuItem, false);
    controls_.setEnabled(outlet::cancelRestartMenuItem, false);
}

RunRestarts::~RunRestarts() {
    *alive_ = false;
    timer_.cancel();
}

void RunRestarts::useClocks(const WallClock& wall, const TimeZone& zone) {
    control_ = std::make_unique<RestartControl>(*this, settings_, clock_, wall, zone);
}

void RunRestarts::administratorLaunch() {
    control_->callOff();
    gaveUp_ = false;
    crashesCounted_ = 0;
    failedRestartsCounted_ = 0;
}

void RunRestarts::runStarted() {
    control_->runStarted();
}

void RunRestarts::tick() {
    control_->step();
}

void RunRestarts::runEnded(const ServerEnd& end) {
    {
        // Set before the control hears of the end, as it may ask for a wake from inside that call.
        // The lock is let go first because wakeAfter takes the same mutex.
        std::lock_guard lock(wakeMutex_);
        holding_ = true;
    }
    control_->runEnded(end);
}

void RunRestarts::afterRun() {
    std::optional<Duration> wake;
    {
        std::lock_guard lock(wakeMutex_);
        holding_ = false;
        wake = std::exchange(heldWake_, std::nullopt);
    }
    if (wake) arm(*wake);
}

void RunRestarts::arm(Duration delay) {
    // The copied pointer keeps the flag readable after this object is gone; the object itself is
    // touched only if the flag still holds.
    auto relaunch = [this, alive = alive_] {
        if (*alive) control_->relaunchDue();
    };
    if (delay.count() <= 0) {
        platform_.postToMain(std::move(relaunch));
        return;
    }
    Platform& platform = platform_;
    // Captures the platform rather than reading it through this object when the timer fires.
    timer_.start(delay, [&platform, relaunch] { platform.postToMain(relaunch); });
}

void RunRestarts::say(const std::string& line, const CommandSource& source) {
    console_.talkToServer(line, source);
}

bool RunRestarts::quitForRestart(const CommandSource& source) {
    return run_.quitForRestart(source);
}

bool RunRestarts::serverRunning() const {
    // A server told to quit, by Quit or typed, is no longer there to be restarted.
    return run_.phase() == RunPhase::running && !session_.weHaveToQuit && !run_.quitTyped_;
}

// Judges by the table of the last listing; an empty table or one of bots alone gives false.
bool RunRestarts::playersOn() const {
    for (const PlayerRow& row : session_.playerArray()) {
        if (!row.isBot()) return true;
    }
    return false;
}

void RunRestarts::consoleLine(const std::string& line) {
    controls_.appendText(outlet::theText, "\n" + line + "\n");
}

void RunRestarts::showStatus(const std::string& line, bool alarm) {
    const TextColour colour = alarm ? TextColour::red : TextColour::black;
    controls_.setTextAndColour(outlet::statusMessage, line, colour);
    controls_.setTextAndColour(outlet::manServerStatus, line, colour);
}

void RunRestarts::waitingToRestart(bool waiting) {
    run_.restartWaiting(waiting);
}

void RunRestarts::restartCountChanged(int count) {
    controls_.setText(outlet::manRestartCount, restartCountText(count));
    run_.restartCountChanged();
}

void RunRestarts::gaveUp(int crashes, int failedRestarts) {
    // The counts are stored before the flag, so a thread that sees givenUp() true finds them
    // filled in.
    crashesCounted_ = crashes;
    failedRestartsCounted_ = failedRestarts;
    gaveUp_ = true;
    run_.restartCountChanged();
}

void RunRestarts::wakeAfter(Duration delay) {
    {
        std::lock_guard lock(wakeMutex_);
        if (holding_) {
            // The latest request wins: 5 s and then 10 s while holding leaves one wake of 10 s,
            // counted from afterRun.
            heldWake_ = delay;
            return;
        }
    }
    arm(delay);
}

void RunRestarts::cancelWake() {
    {
        std::lock_guard lock(wakeMutex_);
        // A wake may be held or already in the timer, so both places are cleared.
        heldWake_.reset();
    }
    timer_.cancel();
}

CommandResult RunRestarts::launchUnattended(const CommandSource& source) {
    return run_.launch(RunApi::LaunchMode::unattended, source);
}

}  // namespace corvane
