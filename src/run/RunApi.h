// The one typed interface through which everything that administers a run drives it: the
// desktop's buttons (through their adapters), the headless program's commands, restart
// schedules and policies, the control socket. It never asks a question and names no outlet:
// confirmations stay with the front ends, which ask first and then call it.
//
// Threads: commands and state readers are called on the main thread; change listeners are
// told on the main thread. Console sinks are the exception, for speed: they are told on
// whichever thread wrote the console, with no lock held, and must return quickly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/CommandSource.h"
#include "run/PlayerRow.h"
#include "run/ServerEnd.h"

namespace corvane {

enum class RunPhase : std::uint8_t {
    idle,              // no run: the main window's launch is available
    starting,          // launched: sign-on, the launch pause, the process starting
    running,           // the server runs and is supervised
    quitting,          // "quit" was sent; waiting for the process to end
    shuttingDown,      // the process has ended; the shutdown sequence runs
    waitingToRestart,  // between two runs of an unattended restart
};

// "idle", "starting", "running", "quitting", "shutting down", "waiting to restart".
std::string_view runPhaseName(RunPhase phase);
// The phase of such a name; nothing for a name this program does not know.
std::optional<RunPhase> runPhaseOfName(std::string_view name);

// A player as a command names it: the slot, name and address together, as the table listed
// them. A slot alone may belong to someone else by the time the command arrives.
struct PlayerId {
    std::string slot;
    std::string name;
    std::string address;

    static PlayerId of(const PlayerRow& row) { return {row.num, row.name, row.address}; }
    bool matches(const PlayerRow& row) const {
        return row.num == slot && row.name == name && row.address == address;
    }
    bool operator==(const PlayerId&) const = default;
};

// What a command answers: done, or refused with the reason, which changed nothing.
struct CommandResult {
    enum class Code : std::uint8_t {
        ok,
        noRun,       // nothing runs that the command could act on
        wrongPhase,  // the run is in a phase where the command makes no sense (starting, quitting…)
        stalePlayer,  // the current table no longer holds that player
        unknownMap,   // the map is not among the available maps
        badValue,     // a value out of range (a negative number of bots, an empty text)
        refused,      // the launch's checks refused (folder not ready, a server already running,
                      // the configuration file not written)
    };
    // Which of the launch's checks refused, for a front end that answers each its own way.
    enum class Launch : std::uint8_t {
        none,
        runInProgress,     // code wrongPhase
        folderNotReady,    // the game folder check has not found the server executable ready
        serverRunning,     // a dedicated server process already runs on the machine
        configNotWritten,  // the configuration file could not be saved
    };
    Code code = Code::ok;
    std::string message;  // empty when ok
    Launch launch = Launch::none;

    static CommandResult done() { return {}; }
    static CommandResult refusal(Code code, std::string why) { return {code, std::move(why)}; }
    static CommandResult launchRefusal(Launch which, std::string why) {
        return {which == Launch::runInProgress ? Code::wrongPhase : Code::refused, std::move(why),
                which};
    }
    bool ok() const { return code == Code::ok; }
    explicit operator bool() const { return ok(); }
};

// The run's state as values, copied when read: facts only. What the windows and the
// terminal say of them is formed by the rules of run/RunPresentation.h.
struct RunStatus {
    // Where the player listing stands, for the players line: nothing was launched yet; a
    // launch waits for its run's first complete listing (and the last run is over, until the
    // next); a complete listing was read.
    enum class Listing : std::uint8_t { none, awaited, listed };

    RunPhase phase = RunPhase::idle;
    std::string map;      // the map of the last listing; empty before it
    int playerCount = 0;  // rows of the last listing, bots included
    int botCount = 0;
    Listing listing = Listing::none;
    // The polls in a row the server has left without a listing; 0 once it answers again.
    int silentPolls = 0;
    // The document keys of the settings the run's configuration file had to write otherwise
    // than they are held, in the order of the file.
    std::vector<std::string> alteredSettings;
    int restartCount = 0;       // unattended restarts since the administrator's launch
    std::string serverName;     // the server name setting
    std::string serverMessage;  // the server message shown now; empty when none is
    // The guard against restart storms gave up: no restart follows until the next launch.
    bool restartsGaveUp = false;
    int crashesCounted = 0;  // what it counted in its window when it gave up
    int failedRestartsCounted = 0;
    // How the last run ended, kept until the next launch.
    std::optional<ServerEnd> serverEnd;  // how its server ended, and why; nothing before
    std::string startFailure;  // why its server could not be started; empty when it started
    bool forcedStop = false;   // its server ignored "quit" and was stopped with signals
    bool quitSent = false;     // its server was asked to quit: Quit, a restart, a "quit" raw
    bool bansChanged = false;  // a ban was made during it (to be written to the document)
    bool operator==(const RunStatus&) const = default;
};

// The latest notice the run gave for each of the two status lines: the main window's and
// the management window's (a launch, a command's result, the server's answer or silence).
struct RunNotices {
    std::string status;  // the main window's status line
    std::string server;  // the management window's status line
    bool operator==(const RunNotices&) const = default;
};

enum class RunChange : std::uint8_t { phase, players, map, status };

// Told of the console as it grows: `replaced` when the text was replaced whole (a new run's
// banner, the cap), else `text` was appended. lineSent: a line as it went to the server
// (already in the form the server received, without its line feed).
class ConsoleSink {
  public:
    virtual ~ConsoleSink() = default;
    virtual void consoleText(std::string_view text, bool replaced) = 0;
    virtual void lineSent(std::string_view line, const CommandSource& source) = 0;
};

class RunApi {
  public:
    virtual ~RunApi() = default;

    enum class LaunchMode : std::uint8_t {
        attended,    // the administrator launches; their adapter asked its questions already
        unattended,  // Corvane launches by itself: it asks nothing, and the bots warning's
                     // answer is "Never mind"
    };
    virtual CommandResult launch(LaunchMode mode, const CommandSource& source) = 0;
    // Chat to every player, through the same path as every announcement.
    virtual CommandResult say(std::string_view text, const CommandSource& source) = 0;
    // A console command as typed (without the leading "/").
    virtual CommandResult raw(std::string_view command, const CommandSource& source) = 0;
    virtual CommandResult kick(const PlayerId& player, const CommandSource& source) = 0;
    // Bans the player's address (kicked by the next auto-kick pass); written to the document
    // with the run's other bans.
    virtual CommandResult ban(const PlayerId& player, const CommandSource& source) = 0;
    virtual CommandResult changeMap(std::string_view name, const CommandSource& source) = 0;
    virtual CommandResult setBots(int count, const CommandSource& source) = 0;
    // Asks the server to quit, without the players-connected question, and calls off any
    // relaunch to follow: a server still starting is asked once it runs; one going down
    // already, or between two runs, is left stopped.
    virtual CommandResult quit(const CommandSource& source) = 0;
    // Restarts the server: quits as quit() does, then launches again (unattended) once the
    // shutdown sequence is complete. Where scheduled restarts are built, a restart with
    // players on is announced a minute ahead first, like a scheduled one.
    virtual CommandResult restart(const CommandSource& source) = 0;
    // Calls off a restart that has been announced and has not yet quit the server.
    virtual CommandResult cancelRestart(const CommandSource& source) = 0;
    // Ends the grace period of a server asked to quit (or about to be): it is stopped with
    // signals at the next tick after its "quit". For a second signal, a second request.
    virtual CommandResult stopNow(const CommandSource& source) = 0;

    virtual RunStatus status() const = 0;
    virtual RunNotices notices() const = 0;
    virtual std::vector<PlayerRow> players() const = 0;
    // The console text the run keeps (at most its cap).
    virtual std::string consoleText() const = 0;
    // The maps changeMap accepts.
    virtual std::vector<std::string> availableMaps() const = 0;

    // Listeners and sinks are removed by their owner before it goes away; main thread.
    virtual int addListener(std::function<void(RunChange)> listener) = 0;
    virtual void removeListener(int id) = 0;
    virtual void addConsoleSink(ConsoleSink* sink) = 0;
    virtual void removeConsoleSink(ConsoleSink* sink) = 0;
};

}  // namespace corvane
