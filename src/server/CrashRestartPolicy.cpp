/*
 * Decides after the end of a run whether the server is started again, after what delay, and with
 * which console line. runStarted records how a run began; runEnded and relaunchFailed sort out the
 * ends that matter and pass them to count, which holds their times in a sliding window. More ends
 * than the limit within the window make the policy give up, and it stays that way until the
 * administrator launches the server. The functions at the end only build text.
 */
#include "server/CrashRestartPolicy.h"

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/IntegerValue.h"

namespace corvane {

CrashRestartSettings CrashRestartSettings::fromDocument(std::string_view restartOnCrash,
                                                        std::string_view restartLimit,
                                                        std::string_view restartWindow) {
    CrashRestartSettings settings;
    // Only the value 1 turns restarts on; any other number leaves them off.
    settings.enabled = integerValue(restartOnCrash) == 1;
    // Negative values become 0, and with a limit of 0 the first crash already gives up.
    settings.limit = std::max(0, integerValue(restartLimit));
    settings.windowMinutes = std::max(0, integerValue(restartWindow));
    return settings;
}

void CrashRestartPolicy::runStarted(TimePoint at, Launch launch) {
    runStart_ = at;
    runLaunch_ = launch;
    // Unattended launches keep the history. If they cleared it, a server that crashes at every
    // start would never reach the limit.
    if (launch == Launch::byAdministrator) {
        events_.clear();
        backoffStep_ = 0;
        restarts_ = 0;
        gaveUp_ = false;
    }
}

CrashRestartDecision CrashRestartPolicy::runEnded(const ServerEnd& end, TimePoint at,
                                                  const CrashRestartSettings& settings) {
    // Taken and cleared together, so one start time serves a single end.
    const std::optional<TimePoint> started = std::exchange(runStart_, std::nullopt);
    switch (end.kind) {
        case ServerEnd::Kind::afterQuit:
        case ServerEnd::Kind::forcedStop:
            return {};
        case ServerEnd::Kind::notExecuted:
            // Only a relaunch Corvane made itself is a failed restart; a launch the
            // administrator made reports its own failure and is over.
            if (runLaunch_ != Launch::unattended) return {};
            // Counts towards the limit like a crash, but leaves the growing delay as it is.
            return count(at, settings, end.reason, true);
        case ServerEnd::Kind::crashed:
            // A long run brings the delay back to its first step but keeps the recorded ends, so
            // the limit still applies. Without a known start nothing is reset.
            if (started && at - *started >= kRunLongEnoughToResetDelay) backoffStep_ = 0;
            return count(at, settings, serverEndDescription(end.waitStatus), false);
    }
    return {};
}

CrashRestartDecision CrashRestartPolicy::relaunchFailed(std::string_view reason, TimePoint at,
                                                        const CrashRestartSettings& settings) {
    // The failed launch has no run to time, so no later end may be measured from an older start.
    runStart_.reset();
    return count(at, settings, reason, true);
}

CrashRestartDecision CrashRestartPolicy::count(TimePoint at, const CrashRestartSettings& settings,
                                               std::string_view what, bool failedRestart) {
    // While restarts are off, ends are not even recorded; after giving up, further ones produce no
    // decision and no message.
    if (!settings.enabled || gaveUp_) return {};

    // With a window of 10 minutes and an end at 660 s, one from 0 s is dropped, while one from
    // exactly 60 s would still count.
    const Duration window{60.0 * settings.windowMinutes};
    while (!events_.empty() && events_.front() + window < at) events_.pop_front();
    // Added before the comparison, so the count includes the end being judged.
    events_.push_back(at);
    // Only whether more than `limit` remain matters, and the newest ones age out last.
    const auto keep = static_cast<std::size_t>(settings.limit) + 1;
    while (events_.size() > keep) events_.pop_front();

    CrashRestartDecision decision;
    decision.count = static_cast<int>(events_.size());
    decision.limit = settings.limit;
    decision.windowMinutes = settings.windowMinutes;
    // With a limit of 3, three ends in the window each lead to a restart and the fourth gives up.
    if (decision.count > settings.limit) {
        gaveUp_ = true;
        decision.action = CrashRestartDecision::Action::giveUp;
        decision.message = crashGiveUpLine(decision.count, settings.windowMinutes);
        return decision;
    }

    decision.action = CrashRestartDecision::Action::restart;
    decision.restartNumber = decision.count;
    // The delay doubles with each step: once, twice, then four times kFirstRestartDelay, up to
    // kLongestRestartDelay.
    decision.delay = std::min(kLongestRestartDelay, kFirstRestartDelay * (1 << backoffStep_));
    // The step stops growing once the longest delay is reached, which also keeps the shift above
    // small.
    if (decision.delay < kLongestRestartDelay) ++backoffStep_;
    ++restarts_;
    const int seconds = static_cast<int>(decision.delay.count());
    decision.message =
        failedRestart ? failedRestartLine(what, seconds, decision.restartNumber, settings.limit)
                      : crashRestartLine(what, seconds, decision.restartNumber, settings.limit);
    return decision;
}

std::string signalName(int signal) {
    // Real-time signals are named relative to SIGRTMIN, for example SIGRTMIN+3. glibc works out
    // both bounds at run time, so they could not stand in a constexpr table.
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // sigabbrev_np returns the name without its prefix, such as SEGV, and null for an unknown
    // signal, which then falls through to the plain number.
    if (const char* abbreviation = sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
#else
    // Names for C libraries without sigabbrev_np; a signal not listed comes out as its number.
    static constexpr struct {
        int number;
        const char* name;
    } known[] = {
        {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
        {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
        {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
        {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
        {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"}};
    for (const auto& entry : known)
        if (entry.number == signal) return entry.name;
#endif
    return std::to_string(signal);
}

// The exit code and the signal number may be read only after the matching test. On Linux a wait
// status of 256 gives "exit status 1" and one of 11 gives "signal SIGSEGV".
std::string serverEndDescription(int waitStatus) {
    if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return "signal " + signalName(WTERMSIG(waitStatus));
    return "wait status " + std::to_string(waitStatus);
}

namespace {

std::string restartSuffix(int delaySeconds, int number, int limit) {
    // Three integers of the greatest length, 11 characters each, fit with the fixed words, so
    // nothing is cut off.
    char text[96];
    std::snprintf(text, sizeof text, "%d s (restart %d of %d).", delaySeconds, number, limit);
    return text;
}

}  // namespace

// A typical line reads "The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 3)."
std::string crashRestartLine(std::string_view how, int delaySeconds, int number, int limit) {
    return "The server ended (" + std::string(how) + "): restarting in " +
           restartSuffix(delaySeconds, number, limit);
}

std::string failedRestartLine(std::string_view reason, int delaySeconds, int number, int limit) {
    return "The restart failed (" + std::string(reason) + "): trying again in " +
           restartSuffix(delaySeconds, number, limit);
}

std::string crashGiveUpLine(int count, int minutes) {
    char text[96];
    std::snprintf(text, sizeof text, "The server crashed %d times in %d minutes: not restarted.",
                  count, minutes);
    return text;
}

}  // namespace corvane
