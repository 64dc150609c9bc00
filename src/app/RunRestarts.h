// The unattended restarts of LocalRun's runs: the run as a RestartHost for the restart
// control, the timer of the back-off between two runs, and how a run's end is told apart
// (a crash, a quit, a forced stop, a server that never started).
//
// Threads: the supervision thread tells runStarted, tick, runEnded and afterRun; the run's
// commands (requestRestart, cancelRestart, administratorLaunch, callOff) and useClocks come
// on the main thread, where every relaunch is made too.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/RestartControl.h"
#include "common/Clock.h"
#include "common/OneShotTimer.h"
#include "common/Platform.h"
#include "console/ConsoleChannel.h"
#include "console/WallClock.h"
#include "model/Controls.h"
#include "schedule/CrashRestartPolicy.h"
#include "schedule/TimeZone.h"
#include "server/ServerSession.h"
#include "settings/ServerSettings.h"

namespace corvane {

class LocalRun;

// What is known of a run when its shutdown sequence is complete.
struct RunEndFacts {
    bool abandoned = false;         // the program is ending and took the server with it
    std::string startFailure;       // why the server could not be started; empty when it ran
    bool stoppedByCorvane = false;  // it outlasted the grace period and was stopped
    bool quitSent = false;          // "quit" went to it: Quit, a restart, or a "/quit" typed raw
    std::optional<int> waitStatus;  // as waitpid gave it, when the process could tell
};

// A crash is a server that ended without "quit" sent to it; a forced stop, a server that
// never started and one the program's end took with it are none.
ServerEnd serverEndOf(const RunEndFacts& facts);

// True for a raw console command that quits the server ("quit", in any case, with or
// without words after it).
bool isQuitCommand(std::string_view command);

// "Restarts since the launch: N", the management window's count.
std::string restartCountText(int count);

class RunRestarts final : public RestartHost {
  public:
    RunRestarts(LocalRun& run, Controls& controls, Platform& platform,
                const ServerSettings& settings, ServerSession& session, ConsoleChannel& console,
                Clock& clock);
    RunRestarts(const RunRestarts&) = delete;
    RunRestarts& operator=(const RunRestarts&) = delete;
    ~RunRestarts() override;

    // The calendar the schedule reads (the system's time and zone unless told otherwise).
    // Main thread, while no run is in progress; both must outlive the run.
    void useClocks(const WallClock& wall, const TimeZone& zone);

    RestartControl& control() { return *control_; }
    const RestartControl& control() const { return *control_; }

    // The administrator's own launch passed its checks: a relaunch still waiting is dropped
    // and the storm guard's verdict with it.
    void administratorLaunch();
    bool givenUp() const { return gaveUp_; }
    // What the storm guard counted when it gave up; 0 while it has not.
    int crashesCounted() const { return crashesCounted_; }
    int failedRestartsCounted() const { return failedRestartsCounted_; }

    // The run's steps, on the supervision thread.
    void runStarted();
    void tick();
    // The shutdown sequence's status line for a server that ended so: see
    // RestartControl::unrestartedCrash.
    std::optional<std::string> unrestartedCrash(const ServerEnd& end) {
        return control_->unrestartedCrash(end);
    }
    // The shutdown sequence is complete (the run still counts as in progress).
    void runEnded(const ServerEnd& end);
    // The run no longer counts as in progress: a relaunch held back until now may come.
    void afterRun();

    // RestartHost.
    void say(const std::string& line, const CommandSource& source) override;
    bool quitForRestart(const CommandSource& source) override;
    bool serverRunning() const override;
    bool playersOn() const override;
    void consoleLine(const std::string& line) override;
    void showStatus(const std::string& line, bool alarm) override;
    void waitingToRestart(bool waiting) override;
    void restartCountChanged(int count) override;
    void gaveUp(int crashes, int failedRestarts) override;
    void wakeAfter(Duration delay) override;
    void cancelWake() override;
    CommandResult launchUnattended(const CommandSource& source) override;

  private:
    void arm(Duration delay);

    LocalRun& run_;
    Controls& controls_;
    Platform& platform_;
    const ServerSettings& settings_;
    ServerSession& session_;
    ConsoleChannel& console_;
    Clock& clock_;
    SystemWallClock systemWall_;
    SystemTimeZone systemZone_;
    std::unique_ptr<RestartControl> control_;
    std::atomic<bool> gaveUp_{false};
    std::atomic<int> crashesCounted_{0};
    std::atomic<int> failedRestartsCounted_{0};

    std::mutex wakeMutex_;
    bool holding_ = false;              // between runEnded and afterRun
    std::optional<Duration> heldWake_;  // the wake asked for meanwhile
    // Cleared first when this goes: a relaunch already posted then does nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    OneShotTimer timer_;  // last: its thread ends before the rest goes
};

}  // namespace corvane
