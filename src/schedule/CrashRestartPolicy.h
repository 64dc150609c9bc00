// Whether and when to start the server again after it crashed, with a guard against restart
// storms. Pure and driven by the time points it is given: it never waits itself. Called on
// the thread that supervises the run; one policy belongs to one document's runs.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "run/ServerEnd.h"

namespace corvane {

// The ranges of the two restart numbers and what unreadable text of theirs counts as. A
// limit of 0 gives up at the first crash; a window of 0 would never give up.
inline constexpr int kDefaultRestartLimit = 5;
inline constexpr int kLargestRestartLimit = 100;
inline constexpr int kDefaultRestartWindow = 10;
inline constexpr int kLargestRestartWindow = 1440;  // a day, in minutes

// A restart number as the document's text gives it: read as every number field is read
// (the integer at its start, so "7 " and "15m" count), clamped to its range, the default
// where the text holds no number. `note` says what was used instead of the text, when
// something was: "restartWindow abc is not a number of minutes: 10 is used."
struct RestartNumber {
    int value = 0;
    std::string note;  // empty when the text was taken as it is
};
RestartNumber readRestartLimit(std::string_view text);
RestartNumber readRestartWindow(std::string_view text);

// The notes of both numbers, limit first; empty when both were taken as they are.
std::vector<std::string> restartNumberNotes(std::string_view restartLimit,
                                            std::string_view restartWindow);

// The three document settings.
struct CrashRestartSettings {
    bool enabled = false;                       // restartOnCrash is "1"
    int limit = kDefaultRestartLimit;           // restartLimit, 0 to 100
    int windowMinutes = kDefaultRestartWindow;  // restartWindow, 1 to 1440

    static CrashRestartSettings fromDocument(std::string_view restartOnCrash,
                                             std::string_view restartLimit,
                                             std::string_view restartWindow);
};

struct CrashRestartDecision {
    enum class Action {
        none,     // nothing to restart: the run is over as before
        restart,  // launch again, unattended, once `delay` has passed
        giveUp,   // the storm guard stops here: show `message` in red
    };
    Action action = Action::none;
    Duration delay{0};      // restart: the back-off
    int restartNumber = 0;  // restart: crashes and failed restarts in the window, this one included
    int limit = 0;          // restart: restartLimit
    int count = 0;          // restart, giveUp: the same count
    int windowMinutes = 0;  // giveUp: restartWindow
    // giveUp: the count, as the crashes and the relaunches that could not start.
    int crashes = 0;
    int failedRestarts = 0;
    std::string message;  // restart: the console line; giveUp: the status line
};

// Back-off: 5 s, doubling with each restart in a row up to 60 s; back to 5 s once a run has
// lasted 10 minutes.
inline constexpr Duration kFirstRestartDelay{5.0};
inline constexpr Duration kLongestRestartDelay{60.0};
inline constexpr Duration kRunLongEnoughToResetDelay{600.0};

// The storm guard counts crashes and failed restarts in a sliding window: each is kept with
// its time and counts while it lies at most restartWindow minutes back (an event exactly
// restartWindow minutes old still counts, as a deadline that has not passed yet). One more
// than restartLimit in the window gives up; the restart number is the same count, so
// "restart 5 of 5" is the last one allowed and the numbers fall again as old crashes age out
// of the window. Only the newest restartLimit + 1 events are ever kept.
class CrashRestartPolicy {
  public:
    enum class Launch {
        byAdministrator,  // a launch someone asked for: the crash history starts afresh
        unattended,       // a launch Corvane made itself (after a crash, a scheduled restart)
    };

    // A server process started running at `at`.
    void runStarted(TimePoint at, Launch launch);

    // The run's server ended at `at`; what to do next, with the settings read now.
    CrashRestartDecision runEnded(const ServerEnd& end, TimePoint at,
                                  const CrashRestartSettings& settings);

    // An unattended launch refused to start (folder not ready, a process already running,
    // the configuration not written, the bots warning, ...): a failed restart.
    CrashRestartDecision relaunchFailed(std::string_view reason, TimePoint at,
                                        const CrashRestartSettings& settings);

    // Restarts decided since the administrator's last launch.
    int restarts() const { return restarts_; }
    bool gaveUp() const { return gaveUp_; }
    // The crash times kept for the window; never more than restartLimit + 1.
    std::size_t rememberedEvents() const { return events_.size(); }

  private:
    // Records a crash (what: how it ended) or a failed restart (what: the reason) and decides.
    CrashRestartDecision count(TimePoint at, const CrashRestartSettings& settings,
                               std::string_view what, bool failedRestart);

    struct Event {
        TimePoint at;
        bool failedRestart = false;  // else a crash
    };
    std::deque<Event> events_;
    std::optional<TimePoint> runStart_;
    Launch runLaunch_ = Launch::byAdministrator;
    int backoffStep_ = 0;
    int restarts_ = 0;
    bool gaveUp_ = false;
};

// "exit status N" or "signal NAME" for a status waitpid gave.
std::string serverEndDescription(int waitStatus);

// The conventional name of a signal: "SIGSEGV", "SIGRTMIN+2"; "N" for one without a name.
std::string signalName(int signal);

// "The server ended (%s): restarting in %d s (restart %d of %d)."
std::string crashRestartLine(std::string_view how, int delaySeconds, int number, int limit);

// "The restart failed (%s): trying again in %d s (restart %d of %d)."
std::string failedRestartLine(std::string_view reason, int delaySeconds, int number, int limit);

// "The server ended (%s).": a crash that no restart follows.
std::string crashLine(std::string_view how);

// What the storm guard counted when it gave up, each count said only when it is not zero:
// "The server crashed 3 times and could not be started again 2 times in 10 minutes: not
// restarted."
std::string crashGiveUpLine(int crashes, int failedRestarts, int minutes);

}  // namespace corvane
