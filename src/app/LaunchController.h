// The launch of a run on the main thread, as the desktop's adapter of the run API's launch:
// it asks where it asks, then calls the API. It owns the run's parts: the console channel,
// the session, the live actions, the run API with the management window's adapters, and
// the supervisor with its thread.
//
// Threads: the main thread, except where a member says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/BackgroundJob.h"
#include "app/LocalRun.h"
#include "app/MainController.h"
#include "app/ManagementActions.h"
#include "app/RunControls.h"
#include "app/RunSupervisor.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "console/ConsoleChannel.h"
#include "model/Controls.h"
#include "process/ChildProcess.h"
#include "process/ProcessTable.h"
#include "process/ServerConfig.h"
#include "server/LiveActions.h"
#include "server/ServerSession.h"
#include "settings/ServerSettings.h"

namespace corvane {

// "SERVER NAME — Corvane": the management window names the server it manages.
std::string managementWindowTitle(std::string_view serverName);

class LaunchController : public SupervisionHooks {
  public:
    LaunchController(Controls& controls, Platform& platform, Clock& clock, ServerSettings& settings,
                     MainController& mainController, const ProcessTable& processes);
    LaunchController(const LaunchController&) = delete;
    LaunchController& operator=(const LaunchController&) = delete;
    // Ends a run still going (its process is ended) and waits for its thread.
    ~LaunchController();

    // Set by the application (the hooks it inherits as well). The launch's sign-on runs on
    // a thread of its own and the process starts once it has answered or failed.
    // Makes the process of a run; a ChildProcess unless a test gives its own.
    using ProcessFactory =
        std::function<std::shared_ptr<ServerProcess>(const ChildSpec&, ChildProcess::PostToMain)>;
    ProcessFactory makeServerProcess;

    // The run API over this controller's run; every command below goes through it.
    LocalRun& run() { return run_; }

    // The desktop's launch: the alert when a server runs already, the bots question, then
    // the run API's launch, whose refusal to write the file is an alert as well. Returns
    // before the process starts, which happens on the supervision thread (after the
    // launch's sign-on, when there is one).
    void launchGame() { launchGameInit(); }
    void launchGameInit();
    // The bots question, when the bots would fill the server.
    void checkBotsValue();
    void showManagementWindow();

    // The management window's operations on this controller's run.
    ManagementActions& actions() { return actions_; }
    // Action of the player list: Kick and Ban are usable while exactly one row is selected
    // during a run. Any thread.
    void playerSelectionChanged() { runControls_.updateKickAndBan(runInProgress()); }
    void changeMapButtonControl() { live_.changeMapButtonControl(); }
    // Ends the grace period of a server that was asked to quit: it is stopped at the next
    // tick. Safe from any thread.
    void endQuitGrace() { supervisor_.endQuitGrace(); }

    // Told whether the management window shows a run attached to instead: no launch then.
    std::function<bool()> showsAttachedRun;
    // Set by the application: true when the available maps are ready; otherwise false, and
    // the function given runs once they are (the launch fills the map menu from them).
    std::function<bool(std::function<void()>)> mapsReadyOrLater;

    ServerSession& session() { return session_; }
    // From the launch's start to the very end of the shutdown sequence. Any thread.
    bool runInProgress() const { return supervisor_.runInProgress(); }

  private:
    friend class LocalRun;
    friend struct LaunchInternals;  // the tests' look at the console channel and one poll
    // The server's output, as its process delivers it on the main thread.
    void gotData(std::string_view chunk) { console_.gotData(chunk); }
    // The launch itself, once the run API's checks have passed: false when the
    // configuration file could not be written (and everything is back to idle).
    bool beginRun();
    void startServerProcess(const ServerCommandLine& line);

    Controls& controls_;
    Platform& platform_;
    Clock& clock_;
    ServerSettings& settings_;
    MainController& mainController_;
    const ProcessTable& processes_;
    ConsoleChannel console_;
    ServerSession session_;
    LiveActions live_;
    LocalRun run_;
    ManagementActions actions_;
    RunControls runControls_;
    RunSupervisor supervisor_;
    BackgroundJob signOnJob_;  // last: the sign-on ends before the rest goes
};

}  // namespace corvane
