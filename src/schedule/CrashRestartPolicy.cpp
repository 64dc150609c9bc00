/*
 * Decides whether a server that crashed or failed to start again is relaunched, after what delay
 * and with which console line. runStarted() notes each launch; runEnded() and relaunchFailed()
 * pass what counts as a failure to count(), which keeps the recent ones in time order and answers
 * with a restart or with giving up. Nothing here launches or waits: the caller acts on the
 * decision. The settings come in with each call, read from the document's text by the functions at
 * the top.
 */
#include "schedule/CrashRestartPolicy.h"

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/IntegerValue.h"

namespace corvane {

namespace {

// True when the text begins with a number as a number field reads one: blanks, a sign,
// then at least one digit.
bool holdsNumber(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::size_t i = 0;
    while (i < text.size() && blanks.find(text[i]) != std::string_view::npos) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Text without a number gives the fallback, a number out of range the nearest bound, each with a
// note saying so. An empty note means the number was taken as written.
RestartNumber readRestartNumber(std::string_view key, std::string_view text, int fallback,
                                int smallest, int largest, std::string_view unit) {
    // A hand-edited document may hold anything here: a long text is cut.
    constexpr std::size_t longest = 40;
    // Only the text shown in the note is cut; the number is read from the whole of it.
    const std::string shown = text.empty() ? "\"\""
                              : text.size() <= longest
                                  ? std::string(text)
                                  : std::string(text.substr(0, longest)) + "...";
    if (!holdsNumber(text)) {
        return {fallback, std::string(key) + " " + shown + " is not a number of " +
                              std::string(unit) + ": " + std::to_string(fallback) + " is used."};
    }
    const int read = integerValue(text);
    const int value = std::clamp(read, smallest, largest);
    if (value == read) return {value, {}};
    return {value, std::string(key) + " " + shown + " is out of range (" +
                       std::to_string(smallest) + " to " + std::to_string(largest) + " " +
                       std::string(unit) + "): " + std::to_string(value) + " is used."};
}

}  // namespace

// A limit of 0 is allowed: the first failure then already exceeds it, and the policy gives up
// without a restart.
RestartNumber readRestartLimit(std::string_view text) {
    return readRestartNumber("restartLimit", text, kDefaultRestartLimit, 0, kLargestRestartLimit,
                             "restarts");
}

// The window is at least one minute, so "0" becomes 1 with a note.
RestartNumber readRestartWindow(std::string_view text) {
    return readRestartNumber("restartWindow", text, kDefaultRestartWindow, 1, kLargestRestartWindow,
                             "minutes");
}

std::vector<std::string> restartNumberNotes(std::string_view restartLimit,
                                            std::string_view restartWindow) {
    std::vector<std::string> notes;
    // Each number is a copy, as the elements of an initializer list are const and their notes
    // could not be moved out.
    for (RestartNumber number :
         {readRestartLimit(restartLimit), readRestartWindow(restartWindow)}) {
        if (!number.note.empty()) notes.push_back(std::move(number.note));
    }
    return notes;
}

CrashRestartSettings CrashRestartSettings::fromDocument(std::string_view restartOnCrash,
                                                        std::string_view restartLimit,
                                                        std::string_view restartWindow) {
    CrashRestartSettings settings;
    // Any value other than 1 leaves restarts off, 2 included.
    settings.enabled = integerValue(restartOnCrash) == 1;
    settings.limit = readRestartLimit(restartLimit).value;
    settings.windowMinutes = readRestartWindow(restartWindow).value;
    return settings;
}

// An unattended launch keeps the events and the delay step, so that a chain of relaunches adds up
// to the limit. Only the administrator's launch clears them, and with them gaveUp_.
void CrashRestartPolicy::runStarted(TimePoint at, Launch launch) {
    runStart_ = at;
    runLaunch_ = launch;
    if (launch == Launch::byAdministrator) {
        events_.clear();
        backoffStep_ = 0;
        restarts_ = 0;
        gaveUp_ = false;
    }
}

CrashRestartDecision CrashRestartPolicy::runEnded(const ServerEnd& end, TimePoint at,
                                                  const CrashRestartSettings& settings) {
    // Taking the start time out keeps a later end from being measured against a run that is
    // already over.
    const std::optional<TimePoint> started = std::exchange(runStart_, std::nullopt);
    switch (end.kind) {
        case ServerEnd::Kind::afterQuit:
        case ServerEnd::Kind::forcedStop:
            return {};
        case ServerEnd::Kind::notExecuted:
            // Only a relaunch Corvane made itself is a failed restart; a launch the
            // administrator made reports its own failure and is over.
            if (runLaunch_ != Launch::unattended) return {};
            return count(at, settings, end.reason, true);
        case ServerEnd::Kind::crashed:
            // A long run brings back the first delay, but earlier events still count until they
            // leave the window. Without a known start the delay step stays.
            if (started && at - *started >= kRunLongEnoughToResetDelay) backoffStep_ = 0;
            return count(at, settings, serverEndDescription(end.waitStatus), false);
    }
    return {};
}

// For a relaunch that failed before any run could end. It counts whatever launch was noted last,
// unlike notExecuted in runEnded().
CrashRestartDecision CrashRestartPolicy::relaunchFailed(std::string_view reason, TimePoint at,
                                                        const CrashRestartSettings& settings) {
    runStart_.reset();
    return count(at, settings, reason, true);
}

CrashRestartDecision CrashRestartPolicy::count(TimePoint at, const CrashRestartSettings& settings,
                                               std::string_view what, bool failedRestart) {
    // Nothing is recorded while restarts are off or after giving up.
    if (!settings.enabled || gaveUp_) return {};

    // Minutes to seconds: 10 give 600. An event exactly that old still counts, since only older
    // ones are dropped below.
    const Duration window{60.0 * settings.windowMinutes};
    while (!events_.empty() && events_.front().at + window < at) events_.pop_front();
    events_.push_back({at, failedRestart});
    // Only whether more than `limit` remain matters, and the newest ones age out last.
    const auto keep = static_cast<std::size_t>(settings.limit) + 1;
    while (events_.size() > keep) events_.pop_front();

    CrashRestartDecision decision;
    decision.count = static_cast<int>(events_.size());
    decision.limit = settings.limit;
    decision.windowMinutes = settings.windowMinutes;
    // The event just added is included: with a limit of 3, the first three in the window restart
    // and the fourth gives up.
    if (decision.count > settings.limit) {
        gaveUp_ = true;
        decision.action = CrashRestartDecision::Action::giveUp;
        for (const Event& event : events_)
            ++(event.failedRestart ? decision.failedRestarts : decision.crashes);
        decision.message =
            crashGiveUpLine(decision.crashes, decision.failedRestarts, settings.windowMinutes);
        return decision;
    }

    decision.action = CrashRestartDecision::Action::restart;
    // The place within the window, not the total in restarts_, so it can fall again as old events
    // age out.
    decision.restartNumber = decision.count;
    // The delay doubles: steps 0, 1 and 2 give one, two and four times the first delay, up to the
    // longest. The step stops rising at the longest, which also keeps the shift small.
    decision.delay = std::min(kLongestRestartDelay, kFirstRestartDelay * (1 << backoffStep_));
    if (decision.delay < kLongestRestartDelay) ++backoffStep_;
    ++restarts_;
    const int seconds = static_cast<int>(decision.delay.count());
    decision.message =
        failedRestart ? failedRestartLine(what, seconds, decision.restartNumber, settings.limit)
                      : crashRestartLine(what, seconds, decision.restartNumber, settings.limit);
    return decision;
}

std::string signalName(int signal) {
    // Real-time signals are named by their distance from SIGRTMIN, whose value is not a
    // compile-time constant in glibc.
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // The abbreviation comes without its prefix ("SEGV"), and is null for an unknown signal, which
    // then falls through to its plain number.
    if (const char* abbreviation = sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
#else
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

// On Linux a status of 256 gives "exit status 1" and one of 9 "signal SIGKILL". The macros must
// take the status apart, as the raw number is neither.
std::string serverEndDescription(int waitStatus) {
    if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return "signal " + signalName(WTERMSIG(waitStatus));
    return "wait status " + std::to_string(waitStatus);
}

namespace {

std::string restartSuffix(int delaySeconds, int number, int limit) {
    // Three ints of up to 11 characters and the fixed words fit in 96 with room to spare.
    char text[96];
    std::snprintf(text, sizeof text, "%d s (restart %d of %d).", delaySeconds, number, limit);
    return text;
}

}  // namespace

std::string crashRestartLine(std::string_view how, int delaySeconds, int number, int limit) {
    return "The server ended (" + std::string(how) + "): restarting in " +
           restartSuffix(delaySeconds, number, limit);
}

std::string failedRestartLine(std::string_view reason, int delaySeconds, int number, int limit) {
    return "The restart failed (" + std::string(reason) + "): trying again in " +
           restartSuffix(delaySeconds, number, limit);
}

std::string crashLine(std::string_view how) {
    return "The server ended (" + std::string(how) + ").";
}

namespace {

std::string timesText(int count) {
    return count == 1 ? "once" : std::to_string(count) + " times";
}

}  // namespace

// Three crashes and one failed restart in 10 minutes give "The server crashed 3 times and could
// not be started again once in 10 minutes: not restarted." One count must be above zero or the
// sentence lacks its verb; count() has just added an event when it calls this.
std::string crashGiveUpLine(int crashes, int failedRestarts, int minutes) {
    std::string what;
    if (crashes > 0) what = "crashed " + timesText(crashes);
    if (failedRestarts > 0) {
        if (!what.empty()) what += " and ";
        what += "could not be started again " + timesText(failedRestarts);
    }
    return "The server " + what + " in " + std::to_string(minutes) +
           (minutes == 1 ? " minute" : " minutes") + ": not restarted.";
}

}  // namespace corvane
