// The running server's side of the program: the launch, the console channel, the status
// poll and the supervision thread with its shutdown sequence.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/BackgroundJob.h"
#include "app/LocalRun.h"
#include "app/MainController.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "model/Controls.h"
#include "server/ChildProcess.h"
#include "server/ConsoleChannel.h"
#include "server/LiveActions.h"
#include "server/ProcessTable.h"
#include "server/ServerConfig.h"
#include "server/ServerSession.h"
#include "server/StopEscalation.h"
#include "settings/ServerSettings.h"

namespace corvane {

// "SERVER NAME — Corvane": the management window names the server it manages.
std::string managementWindowTitle(std::string_view serverName);

class LaunchController {
  public:
    LaunchController(Controls& controls, Platform& platform, Clock& clock, ServerSettings& settings,
                     MainController& mainController, const ProcessTable& processes);
    LaunchController(const LaunchController&) = delete;
    LaunchController& operator=(const LaunchController&) = delete;
    // Ends a run still going (its process is ended) and waits for its thread.
    ~LaunchController();

    // Set by the application. The sign-on and sign-off run only when both
    // showInCorvaneServerList and isOnlineServer are on; the launch's sign-on runs on a
    // thread of its own and the process starts once it has answered or failed. The ban-list
    // fold-back runs on the main thread at shutdown when a ban was made during the run.
    std::function<void()> corvaneServerSignOn;
    std::function<void()> corvaneServerSignOff;
    std::function<void()> getBanlistFromBanlistString;
    // Makes the process of a run; a ChildProcess unless a test gives its own.
    using ProcessFactory =
        std::function<std::shared_ptr<ServerProcess>(const ChildSpec&, ChildProcess::PostToMain)>;
    ProcessFactory makeServerProcess;
    // The grace period, in seconds, that a server gets from the first "quit" before it is
    // stopped with signals; read at the first "quit". 60 s without one.
    std::function<int()> serverStopTimeout;
    // Told on the supervision thread, with no lock held: when the run's server was found
    // running, and when the run has ended (the shutdown sequence is complete).
    std::function<void()> serverFoundRunning;
    std::function<void()> runEnded;

    // The run API over this controller's run; every command below goes through it.
    LocalRun& run() { return run_; }

    // The desktop's launch: the alert when a server runs already, the bots question, then
    // the run API's launch, whose refusal to write the file is an alert as well. Main
    // thread; returns before the process starts, which happens on the supervision thread
    // (after the launch's sign-on, when there is one).
    void launchGame() { launchGameInit(); }
    void launchGameInit();
    void checkBotsValueAction() { checkBotsValue(); }
    // The bots question, when the bots would fill the server.
    void checkBotsValue();
    void showManagementWindow();
    void hideManagementWindow();

    void talkToServer(const std::string& text, const CommandSource& source = {}) {
        console_.talkToServer(text, source);
    }
    // Action of the command field: "/..." raw, anything else as chat, through the run API.
    void rconCommand();
    void gotData(std::string_view chunk) { console_.gotData(chunk); }
    // One status poll. True when an answer that arrived after its own "status" line gave
    // a complete listing, which then became the table; otherwise nothing but the status
    // line changed.
    bool pollServer();

    // Action of the player list: Kick and Ban are usable while exactly one row is selected
    // during a run. Any thread.
    void playerSelectionChanged() { updateKickAndBan(); }
    // The management window's actions: each reads its controls, asks where it asks, and
    // calls the run API. Main thread.
    void manKickPlayer();
    void manBanPlayer();
    void autoKickPlayers() { live_.autoKickPlayers(); }
    void changeMapButtonControl() { live_.changeMapButtonControl(); }
    void changeMap();
    void changeBotsAmount();
    // Asks the running server to quit; false when nothing runs or the administrator
    // kept it running.
    bool quitGame(bool ask = true);
    // Ends the grace period of a server that was asked to quit: it is stopped at the next
    // tick. Safe from any thread.
    void endQuitGrace() { quitGraceEnded_ = true; }

    ServerSession& session() { return session_; }
    const ConsoleChannel& console() const { return console_; }
    // From the launch's start to the very end of the shutdown sequence.
    bool runInProgress() const { return runInProgress_; }

  private:
    friend class LocalRun;
    // The launch itself, once the run API's checks have passed: false when the
    // configuration file could not be written (and everything is back to idle).
    bool beginRun();
    void startServerProcess(const ServerCommandLine& line);
    void launchGameThread();
    void superviseRunningServer(ServerProcess& task);
    void quittingTick(ServerProcess& task, std::optional<StopEscalation>& escalation);
    void pollStep();
    void applyStatusTable(const std::vector<PlayerRow>& players);
    void shutdownSequence();
    void setLaunchColumn();
    void updateKickAndBan();
    void setIdleControls();
    void runOnMainAndWait(const std::function<void()>& fn);
    bool signOnWanted() const;
    // A command the window gave that the run refused: the beep, and why in its status line.
    void showRefusal(const CommandResult& result);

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
    std::atomic<bool> runInProgress_{false};
    std::atomic<bool> abandon_{false};
    std::atomic<bool> quitGraceEnded_{
        false};  // the program is ending: skip waits on the main thread
    std::thread supervisor_;
    BackgroundJob signOnJob_;  // last: the sign-on ends before the rest goes
};

}  // namespace corvane
