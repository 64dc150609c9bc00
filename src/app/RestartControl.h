// Unattended restarts of a document's runs: after a crash, with the guard against restart
// storms; at the scheduled times, with the warnings in chat; and when the administrator asks
// for one. It holds the decisions and reaches the run only through a RestartHost, so it
// never opens an alert: a relaunch the launch refuses is a failed restart like any other.
//
// Threads: runStarted, step and runEnded are called on the thread that supervises the run
// (step at the loop's ticks while the server runs, quietFor to plan them); relaunchDue,
// requestRestart, cancelRestart and callOff on the main thread. Each call decides under the
// control's one lock, releases it and only then calls the host. Between runs nothing is stepped:
// the back-off is one timed wait that the host keeps (wakeAfter), and the relaunch always comes
// through relaunchDue on the main thread, after no delay where a restart quit the server.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "console/WallClock.h"
#include "run/RunApi.h"
#include "schedule/CrashRestartPolicy.h"
#include "schedule/RestartSchedule.h"
#include "schedule/TimeZone.h"
#include "settings/ServerSettings.h"

namespace corvane {

// What the restart control needs of the run. Never called with a lock of the control held.
class RestartHost {
  public:
    virtual ~RestartHost() = default;

    // Any thread.
    // A chat line, as a whole console command ("say ..."), through the run's chat path.
    virtual void say(const std::string& line, const CommandSource& source) = 0;
    // Quits the server without asking and without Quit's own notice; false when it was
    // already asked to quit or is gone.
    virtual bool quitForRestart(const CommandSource& source) = 0;
    // The server runs and is supervised: a restart may quit it.
    virtual bool serverRunning() const = 0;
    // At least one player (bots aside) was in the last listing.
    virtual bool playersOn() const = 0;
    // A line of Corvane's own in the console.
    virtual void consoleLine(const std::string& line) = 0;
    // The main window's and the management window's status lines; alarm: in red.
    virtual void showStatus(const std::string& line, bool alarm) = 0;
    // Between two runs of an unattended restart, or no longer.
    virtual void waitingToRestart(bool waiting) = 0;
    // Unattended restarts since the administrator's launch.
    virtual void restartCountChanged(int count) = 0;
    // The storm guard gave up, having counted so many crashes and failed restarts in its
    // window: no restart follows until the administrator launches.
    virtual void gaveUp(int crashes, int failedRestarts) = 0;
    // After `delay` on the run's clock, call relaunchDue on the main thread, once; a new
    // request replaces the one pending, cancelWake drops it. Asked for while a run ends, it
    // counts from the moment that run no longer counts as in progress (no delay: then).
    virtual void wakeAfter(Duration delay) = 0;
    virtual void cancelWake() = 0;

    // Main thread. The launch with the current settings and every check of a launch; it
    // asks nothing, and takes the answer that changes nothing where a launch would ask. A
    // launch that is done ends the wait between runs by itself (the run is starting), so
    // nothing is told after it: its run may already be over, and waiting again, by the
    // time it returns.
    virtual CommandResult launchUnattended(const CommandSource& source) = 0;
};

// Console and status texts of the restarts (the crash lines are CrashRestartPolicy's).
inline constexpr std::string_view kScheduledRestartText = "Restarting the server as scheduled.";
inline constexpr std::string_view kRequestedRestartText = "Restarting the server as asked.";
inline constexpr std::string_view kRestartCalledOffText =
    "The restart is called off: the server stays stopped.";
inline constexpr std::string_view kRestartPendingRefusal = "A restart is already on its way.";
inline constexpr std::string_view kNoRestartRefusal = "No restart is pending.";
inline constexpr std::string_view kNoServerRefusal = "No server is running.";
inline constexpr std::string_view kWaitingRefusal = "The server is waiting to be restarted.";
// "The restart times "%s" are not valid (%s): no restart is scheduled."
std::string invalidRestartTimesLine(std::string_view text, std::string_view why);

class RestartControl {
  public:
    // The settings are read where they are used (the limit and window when a crash is
    // counted, the times at each step); the clocks and the zone must outlive the control.
    RestartControl(RestartHost& host, const ServerSettings& settings, Clock& clock,
                   const WallClock& wall, const TimeZone& zone);
    RestartControl(const RestartControl&) = delete;
    RestartControl& operator=(const RestartControl&) = delete;

    // The run's server was found running: a relaunch of the control's counts as a restart
    // now. A run the control did not launch itself is the administrator's: the crash history
    // and the restart count start afresh, and a relaunch still waiting is dropped.
    void runStarted();
    // The warnings, a scheduled restart and a requested one falling due.
    void step();
    // How long step() may go uncalled without missing a warning, a restart or a change of
    // the times; zero while one is on its way or near. Supervision thread.
    Duration quietFor() const;
    // The run's server has ended, and its shutdown sequence reached its status line: the
    // line "The server ended (HOW)." for a crash that no restart will follow, which stands
    // in red until the next launch; nothing otherwise (a restart says its own). The crash
    // settings read here are the ones runEnded decides by. Supervision thread.
    std::optional<std::string> unrestartedCrash(const ServerEnd& end);
    // The run is over: its shutdown sequence is complete. What follows depends on how it
    // ended: a relaunch at once after a restart, one after the back-off after a crash; either
    // way the control is waiting (and tells the host so) until relaunchDue.
    void runEnded(const ServerEnd& end);
    // The host's wake after the back-off: the relaunch.
    void relaunchDue();

    // "Restart server": the 1-minute warning, then the restart; at once with nobody on.
    CommandResult requestRestart(const CommandSource& source);
    // "Cancel restart": a requested or scheduled restart that has not quit the server yet,
    // or a relaunch waiting for its back-off.
    CommandResult cancelRestart(const CommandSource& source);
    // The administrator quits or the program ends: whatever is pending is dropped without
    // a word, and no relaunch follows the run in progress, whatever its end, until the
    // administrator launches again. True when a relaunch was waiting.
    bool callOff();

    int restartCount() const;
    bool waiting() const;
    bool gaveUp() const;
    // The crash times the storm guard keeps: never more than restartLimit + 1.
    std::size_t rememberedCrashes() const;

  private:
    enum class Relaunch { none, afterCrash, afterRestart };

    struct Outcome {  // what a decision asks of the host, done after the lock is released
        std::vector<std::string> chat;
        CommandSource chatSource;
        bool quit = false;
        std::vector<std::string> console;
        std::optional<std::pair<std::string, bool>> status;
        std::optional<bool> waiting;
        std::optional<Duration> wake;
        bool cancelWake = false;
        std::optional<int> count;
        bool gaveUp = false;
        int crashes = 0;  // gaveUp: what the storm guard counted
        int failedRestarts = 0;
        bool launch = false;
    };

    ScheduleNow scheduleNow(bool running, bool playersOn) const;
    CrashRestartSettings crashSettings(bool forceOn) const;
    // Under mutex_: the schedule follows the times text; a restart quits the server; a
    // policy's decision becomes a wait, a relaunch or the end.
    void readTimes(const std::string& text, Outcome& out);
    // The notes on restart numbers not taken as they stand, once for each text.
    void readNumbers(std::pair<std::string, std::string> texts, Outcome& out);
    void quitForRestart(std::string_view why, Outcome& out);
    void decided(const CrashRestartDecision& decision, Relaunch kind, Outcome& out);
    // Without mutex_.
    void relaunch(Relaunch kind);
    void carryOut(Outcome& out);

    RestartHost& host_;
    const ServerSettings& settings_;
    Clock& clock_;
    const WallClock& wall_;

    mutable std::mutex mutex_;
    CrashRestartPolicy policy_;
    RestartSchedule schedule_;
    // The restartLimit and restartWindow texts last noted on.
    std::optional<std::pair<std::string, std::string>> numbersText_;
    // The crash settings read as the run's server ended, for the decision after it.
    std::optional<CrashRestartSettings> endingSettings_;
    std::string timesText_;                 // the restartTimes text the schedule holds
    bool quittingForRestart_ = false;       // this run's "quit" was a restart's
    bool requestPending_ = false;           // the administrator asked for the restart under way
    Relaunch waitingFor_ = Relaunch::none;  // a relaunch waits for its back-off
    Relaunch inFlight_ = Relaunch::none;    // a relaunch was handed to the launch
    bool calledOff_ = false;                // the administrator wants no further relaunch
    int restartCount_ = 0;
};

}  // namespace corvane
