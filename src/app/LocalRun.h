// The run API over this program's own server run: the launch, the console channel, the
// live actions and the supervision of a LaunchController, which owns it.
//
// Threads: commands, state readers, listeners and sinks are added and called on the main
// thread. The phase changes on whichever thread moves the run on (the launch on the main
// thread, the supervision thread for the rest); every notice is posted to the main thread.
// The console sinks are told on the writer's thread with no lock held.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ConsoleSinks.h"
#include "app/RunRestarts.h"
#include "common/Platform.h"
#include "common/ThreadCheck.h"
#include "console/ConsoleChannel.h"
#include "model/Controls.h"
#include "process/ProcessTable.h"
#include "run/RunApi.h"
#include "server/LiveActions.h"
#include "server/ServerSession.h"
#include "settings/ServerSettings.h"

namespace corvane {

class LaunchController;

// The bots would fill the server: as many bots as player slots, or more (a maximum of 0
// sets no limit). Any thread.
bool botsFillServer(int bots, int maxPlayers);
// "The amount of bots (%d) is equal to, or bigger than the maximum amount of players (%d).
// Your server will be FULL with bots and no additional players will be able to join."
std::string botsWarningText(int bots, int maxPlayers);

class LocalRun final : public RunApi {
  public:
    LocalRun(LaunchController& launch, Controls& controls, Platform& platform,
             ServerSettings& settings, ServerSession& session, ConsoleChannel& console,
             LiveActions& live, const ProcessTable& processes);
    LocalRun(const LocalRun&) = delete;
    LocalRun& operator=(const LocalRun&) = delete;
    ~LocalRun() override;

    CommandResult launch(LaunchMode mode, const CommandSource& source) override;
    CommandResult say(std::string_view text, const CommandSource& source) override;
    CommandResult raw(std::string_view command, const CommandSource& source) override;
    CommandResult kick(const PlayerId& player, const CommandSource& source) override;
    CommandResult ban(const PlayerId& player, const CommandSource& source) override;
    CommandResult changeMap(std::string_view name, const CommandSource& source) override;
    CommandResult setBots(int count, const CommandSource& source) override;
    CommandResult quit(const CommandSource& source) override;
    CommandResult restart(const CommandSource& source) override;
    CommandResult cancelRestart(const CommandSource& source) override;
    CommandResult stopNow(const CommandSource& source) override;

    RunStatus status() const override;
    RunNotices notices() const override;
    std::vector<PlayerRow> players() const override;
    std::string consoleText() const override;
    std::vector<std::string> availableMaps() const override;

    int addListener(std::function<void(RunChange)> listener) override;
    void removeListener(int id) override;
    void addConsoleSink(ConsoleSink* sink) override;
    void removeConsoleSink(ConsoleSink* sink) override;

    // Told, on the main thread, of the bots warning that nobody was asked: a launch or a
    // bots command goes on with bots filling the server. The desktop asks before it calls
    // the run and leaves this empty; the headless program prints it.
    std::function<void(const std::string& warning)> botsWarned;

    RunPhase phase() const { return phase_.load(); }
    // The unattended restarts of this run (crashes, the schedule, the requested restart).
    RunRestarts& restarts() { return *restarts_; }

    // The run's own steps, told by the supervision thread: the server was found running,
    // its process has ended, the shutdown sequence is complete (told before the run stops
    // counting as in progress), and the run is over (after).
    void serverRunning();
    // At each tick of the loop while the server runs and has not been asked to quit.
    void supervisionTick();
    // How long supervisionTick may go uncalled without missing anything of the restarts.
    Duration supervisionQuietFor() const;
    void serverEnded();
    // The shutdown sequence's status line: "The server ended (HOW)." when the server ended
    // without being asked and no restart will follow; nothing otherwise.
    std::optional<std::string> unrestartedCrash();
    void shutdownComplete();
    void afterRun();

  private:
    friend class RunRestarts;
    // For the restarts: quits without the players-connected question and without Quit's
    // notice (false when the server was not running or already asked to quit); the wait
    // between two runs begins or ends; the count changed.
    bool quitForRestart(const CommandSource& source);
    void restartWaiting(bool waiting);
    void restartCountChanged() { tell(RunChange::status); }
    // How the server of the run ending now ended. Supervision thread, once it has.
    ServerEnd howTheServerEnded() const;
    void warnOfBots(int bots);

    // The player of the current table, with its row and the table's generation.
    std::optional<LiveActions::Selected> find(const PlayerId& player) const;
    std::optional<CommandResult> playerRefusal(const PlayerId& player,
                                               std::optional<LiveActions::Selected>& row) const;
    // Refuses what needs a live server: noRun without a run, wrongPhase while the server
    // is not yet or no longer there to take lines.
    std::optional<CommandResult> needsServer(bool allowStarting) const;
    // Takes the game folder's lock for the session, or refuses the launch when another run
    // holds it. A lock file that cannot be opened refuses nothing here: the launch then
    // fails as a configuration file that cannot be written, never written without the lock.
    std::optional<CommandResult> lockGameFolder(const std::string& folder);
    void enter(RunPhase phase);
    void tell(RunChange change);

    LaunchController& launch_;
    Controls& controls_;
    Platform& platform_;
    ServerSettings& settings_;
    ServerSession& session_;
    ConsoleChannel& console_;
    LiveActions& live_;
    const ProcessTable& processes_;

    ThreadAffinity mainThread_;  // the thread that made the run
    std::atomic<RunPhase> phase_{RunPhase::idle};
    // A "quit" typed raw ("/quit") went to this run's server: its end was asked for.
    std::atomic<bool> quitTyped_{false};
    // A quit asked for while the server started, sent once it runs (main thread).
    std::optional<CommandSource> quitOnceRunning_;
    // How the last run's server ended: written by the supervision thread as the shutdown
    // sequence completes, cleared by the launch, read by status().
    mutable std::mutex endMutex_;
    std::optional<ServerEnd> lastEnd_;
    // The maps the run was launched with, which changeMap accepts during it (main thread).
    std::vector<std::string> runMaps_;

    // The kinds of change not yet told, one bit each; a notice is posted when the first
    // of them arrives.
    std::atomic<unsigned> untold_{0};
    std::map<int, std::function<void(RunChange)>> listeners_;  // main thread
    int nextListenerId_ = 1;
    int controlsListener_ = 0;
    // Cleared first when the run goes: a notice already posted then does nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    ConsoleSinks sinks_;
    std::unique_ptr<RunRestarts> restarts_;  // last: its timer ends before the rest goes
};

}  // namespace corvane
