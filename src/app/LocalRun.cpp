#include "app/LocalRun.h"

#include <algorithm>
#include <utility>

#include "app/LaunchController.h"
#include "common/ConsoleComments.h"
#include "common/IntegerValue.h"
#include "common/Text.h"
#include "console/ChatLine.h"
#include "process/GameFolderCheck.h"
#include "process/GameFolderLock.h"
#include "server/LiveCommands.h"

namespace corvane {

namespace {

using Code = CommandResult::Code;

constexpr std::string_view alreadyRunning =
    "The dedicated server process is already running. Please quit the process.";

// Meant for a state other than ready: whatever is not executableMissing gets the second wording,
// so a new state needs its own branch here.
std::string folderNotReadyReason(const std::string& folder, GameFolderState state) {
    if (state == GameFolderState::executableMissing) {
        return "the game folder " + folder + " holds no mohaab_server";
    }
    return "the mohaab_server of the game folder " + folder + " is not executable";
}

}  // namespace

bool botsFillServer(int bots, int maxPlayers) {
    return maxPlayers != 0 && bots >= maxPlayers;
}

std::string botsWarningText(int bots, int maxPlayers) {
    return "The amount of bots (" + std::to_string(bots) +
           ") is equal to, or bigger than the maximum amount of players (" +
           std::to_string(maxPlayers) +
           "). Your server will be FULL with bots and no additional players will be able to join.";
}

LocalRun::LocalRun(LaunchController& launch, Controls& controls, Platform& platform,
                   ServerSettings& settings, ServerSession& session, ConsoleChannel& console,
                   LiveActions& live, const ProcessTable& processes)
    : launch_(launch),
      controls_(controls),
      platform_(platform),
      settings_(settings),
      session_(session),
      console_(console),
      live_(live),
      processes_(processes),
      restarts_(std::make_unique<RunRestarts>(*this, controls, platform, settings, session, console,
                                              launch.clock_)) {
    // The one tap of the console text: every reader of the console is a sink of the run.
    controls_.setTextTap(outlet::theText, [this](std::string_view text, bool replaced) {
        sinks_.tellText(text, replaced);
    });
    console_.setSentLineTap([this](std::string_view line, const CommandSource& source) {
        sinks_.tellSent(line, source);
    });
    // What the status, the players and the map are made of lives in the model; its
    // listener may run on any thread where the model has no poster, so it posts again.
    controlsListener_ = controls_.addListener([this](Outlet o, Aspect a) {
        if (a == Aspect::text &&
            (o == outlet::statusMessage || o == outlet::manServerStatus ||
             o == outlet::noOfPlayers || o == outlet::serverName || o == outlet::currentServMess)) {
            tell(RunChange::status);
        } else if (a == Aspect::text && o == outlet::manCurrentMap) {
            tell(RunChange::map);
        } else if (a == Aspect::rows && o == outlet::playerTable) {
            tell(RunChange::players);
        }
        // The settings the supervision loop plans its sleep by.
        if (o == outlet::enableServMess || o == outlet::servMessTime || o == outlet::servMessWait ||
            o == outlet::restartTimes) {
            session_.loopWake->notify();
        }
    });
}

// Posted tasks hold their own copy of the shared flag, so they can still read it once this object
// is gone. The listener and both taps capture this and are taken off before the members go.
LocalRun::~LocalRun() {
    *alive_ = false;
    controls_.removeListener(controlsListener_);
    controls_.setTextTap(outlet::theText, {});
    console_.setSentLineTap({});
}

void LocalRun::enter(RunPhase phase) {
    if (phase_.exchange(phase) == phase) return;
    // No run and no relaunch waiting: the game folder is free for another run. The lock
    // handed back closes here, outside the session's mutex.
    if (phase == RunPhase::idle) (void)session_.releaseFolderLock();
    // A restart can be asked for while the server runs, called off while one is pending or
    // a relaunch waits.
    controls_.setEnabled(outlet::restartMenuItem, phase == RunPhase::running);
    controls_.setEnabled(outlet::cancelRestartMenuItem,
                         phase == RunPhase::running || phase == RunPhase::waitingToRestart);
    // The window attaches to another program's run only while this one has none, not even
    // a relaunch waiting.
    controls_.setEnabled(outlet::attachMenuItem, phase == RunPhase::idle);
    tell(RunChange::phase);
}

void LocalRun::tell(RunChange change) {
    // The kind's enum value is its bit position: value 2 gives mask 4. If status arrives first,
    // fetch_or returns 0 and a task is posted; a map change before that task runs finds the status
    // bit, adds its own and returns, and the one task tells both.
    const auto bit = static_cast<unsigned>(1u << static_cast<unsigned>(change));
    // One notice of each kind waits at most, however far the main thread lags behind.
    if (untold_.fetch_or(bit) != 0) return;
    platform_.postToMain([this, alive = alive_] {
        if (!*alive) return;
        // Emptied before any listener is called: a change that arrives during the calls finds 0
        // and posts a new task, so it is not lost.
        const unsigned changes = untold_.exchange(0);
        // Kinds are told in this fixed order, the phase first, whatever order they arrived in.
        for (const RunChange c :
             {RunChange::phase, RunChange::players, RunChange::map, RunChange::status}) {
            if ((changes & (1u << static_cast<unsigned>(c))) == 0) continue;
            // A copy: a listener may add or remove listeners.
            const auto listeners = listeners_;
            // The copy is taken anew for each kind. A listener removed by an earlier one is
            // skipped at once, and one added during the calls is told from the next kind on.
            for (const auto& [id, listener] : listeners) {
                if (listeners_.contains(id)) listener(c);
            }
        }
    });
}

// An empty result means go on. Only say and raw pass true and so get through while the server
// starts; a server that is quitting still takes commands.
std::optional<CommandResult> LocalRun::needsServer(bool allowStarting) const {
    switch (phase_.load()) {
        case RunPhase::idle:
        case RunPhase::waitingToRestart:
            return CommandResult::refusal(Code::noRun, "no server is running");
        case RunPhase::starting:
            if (allowStarting) return std::nullopt;
            return CommandResult::refusal(Code::wrongPhase, "the server is still starting");
        case RunPhase::running:
        case RunPhase::quitting:
            return std::nullopt;
        case RunPhase::shuttingDown:
            return CommandResult::refusal(Code::wrongPhase, "the server has ended");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can point out a new phase that is not handled.
    return std::nullopt;
}

// Kick and ban act on a running server's current row of the player, found into row.
std::optional<CommandResult> LocalRun::playerRefusal(
    const PlayerId& player, std::optional<LiveActions::Selected>& row) const {
    if (auto refused = needsServer(false)) return refused;
    // The player is looked up when the command is given, so a row that moved is still found. On
    // success row holds a value, and callers may dereference it.
    row = find(player);
    if (!row) {
        return CommandResult::refusal(Code::stalePlayer,
                                      "the table no longer holds " + player.name);
    }
    return std::nullopt;
}

// Row, index and generation come from one snapshot and so describe the same table, even if the
// session replaces its own meanwhile. The first match wins.
std::optional<LiveActions::Selected> LocalRun::find(const PlayerId& player) const {
    ServerSession::Snapshot table = session_.playerSnapshot();
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        if (player.matches(table.rows[i])) {
            return LiveActions::Selected{std::move(table.rows[i]), i, table.generation};
        }
    }
    return std::nullopt;
}

CommandResult LocalRun::launch(LaunchMode mode, const CommandSource&) {
    CORVANE_ASSERT_MAIN_THREAD();
    using Launch = CommandResult::Launch;
    if (phase_.load() != RunPhase::idle && phase_.load() != RunPhase::waitingToRestart) {
        return CommandResult::launchRefusal(Launch::runInProgress, "a run is in progress");
    }
    if (launch_.runInProgress()) {
        return CommandResult::launchRefusal(Launch::runInProgress, "a run is in progress");
    }
    if (launch_.showsAttachedRun && launch_.showsAttachedRun()) {
        return CommandResult::launchRefusal(Launch::runInProgress,
                                            "the window is attached to a run of another program");
    }
    // Unattended, the folder itself: the launch controls come back on at every shutdown,
    // whatever the folder holds by then.
    if (mode == LaunchMode::unattended) {
        const std::string folder = controls_.text(outlet::gameFolder);
        if (const GameFolderState state = gameFolderState(folder);
            state != GameFolderState::ready) {
            return CommandResult::launchRefusal(Launch::folderNotReady,
                                                folderNotReadyReason(folder, state));
        }
    }
    // Attended, the folder check's verdict, as the launch controls show it.
    if (!controls_.enabled(outlet::launchButton)) {
        return CommandResult::launchRefusal(
            Launch::folderNotReady,
            "the game folder " + controls_.text(outlet::gameFolder) + " is not ready");
    }
    const std::string folder = controls_.text(outlet::gameFolder);
    if (gameProcessRuns(processes_, folder)) {
        return CommandResult::launchRefusal(
            Launch::serverRunning,
            std::string(alreadyRunning) + runningGameProcessesText(processes_, folder));
    }
    if (controls_.text(outlet::botsLabel).empty()) controls_.setText(outlet::botsLabel, "0");
    // The bots warning never stops a launch: the administrator's went on with these bots,
    // and its relaunch takes them as they are ("Never mind").
    warnOfBots(integerValue(controls_.text(outlet::botsLabel)));
    const RunPhase before = phase_.load();
    // The administrator's launch takes the place of a relaunch still waiting (and of the
    // lock it kept, taken again below).
    if (mode == LaunchMode::attended) restarts_->administratorLaunch();
    // Last of the checks: a refusal after it would hold the folder for nothing.
    if (auto refused = lockGameFolder(folder)) return *refused;
    quitTyped_ = false;
    quitOnceRunning_.reset();
    {
        std::lock_guard lock(endMutex_);
        lastEnd_.reset();
    }
    enter(RunPhase::starting);
    runMaps_ = splitWords(controls_.text(outlet::availableMapList));
    if (!launch_.beginRun()) {
        enter(before == RunPhase::waitingToRestart ? RunPhase::idle : before);
        return CommandResult::launchRefusal(Launch::configNotWritten,
                                            "The server configuration file could not be saved.");
    }
    return CommandResult::done();
}

std::optional<CommandResult> LocalRun::lockGameFolder(const std::string& folder) {
    using Launch = CommandResult::Launch;
    // A relaunch goes on with the lock its run kept through the wait.
    if (session_.lockedGameFolder() == folder) return std::nullopt;
    LockAttempt attempt = takeGameFolderLock(folder);
    switch (attempt.outcome) {
        case LockAttempt::Outcome::taken:
            session_.holdFolderLock(std::move(attempt.lock));
            return std::nullopt;
        case LockAttempt::Outcome::heldByAnother:
            // Another run of this folder, which may run its server under any name.
            return CommandResult::launchRefusal(
                Launch::serverRunning,
                std::string(alreadyRunning) + processText(processes_, attempt.holderPid));
        case LockAttempt::Outcome::notOpened:
            // main/ is where the configuration file goes: the launch fails there, as a
            // file it cannot write, since no run goes on without the lock.
            break;
    }
    return std::nullopt;
}

CommandResult LocalRun::say(std::string_view text, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    if (auto refused = needsServer(true)) return *refused;
    if (text.empty()) return CommandResult::refusal(Code::badValue, "there is nothing to say");
    console_.adminCommand(chatLine(text), source);
    return CommandResult::done();
}

CommandResult LocalRun::raw(std::string_view command, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    if (auto refused = needsServer(true)) return *refused;
    if (command.empty()) return CommandResult::refusal(Code::badValue, "there is no command");
    // A server told to quit this way was asked to end: no crash, no restart.
    if (isQuitCommand(command)) quitTyped_ = true;
    // The flag is set before the line goes out, so the supervision thread finds it however quickly
    // the server ends. The phase stays running, unlike after quit().
    console_.adminCommand(std::string(command), source);
    return CommandResult::done();
}

CommandResult LocalRun::kick(const PlayerId& player, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    std::optional<LiveActions::Selected> row;
    if (auto refused = playerRefusal(player, row)) return *refused;
    live_.kick(*row, source);
    return CommandResult::done();
}

CommandResult LocalRun::ban(const PlayerId& player, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    std::optional<LiveActions::Selected> row;
    if (auto refused = playerRefusal(player, row)) return *refused;
    // The player was found, but a ban can still fail for want of an address; nothing is reported
    // as done then.
    if (!live_.ban(*row, source)) {
        return CommandResult::refusal(Code::badValue,
                                      "the address of " + player.name + " is not known");
    }
    return CommandResult::done();
}

CommandResult LocalRun::changeMap(std::string_view name, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    if (auto refused = needsServer(false)) return *refused;
    // The map change sends the name unquoted: the end of a comment in it would start a
    // command of its own.
    if (holdsCommentMark(name)) {
        return CommandResult::refusal(Code::badValue, "the map name " + std::string(name) +
                                                          " holds //, /* or */, which the "
                                                          "server would read as a comment");
    }
    const std::vector<std::string> maps = availableMaps();
    if (std::find(maps.begin(), maps.end(), name) == maps.end()) {
        return CommandResult::refusal(
            Code::unknownMap, "the map " + std::string(name) + " is not among the available maps");
    }
    live_.sendMap(name, source);
    return CommandResult::done();
}

CommandResult LocalRun::setBots(int count, const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    if (auto refused = needsServer(false)) return *refused;
    if (count < 0)
        return CommandResult::refusal(Code::badValue, "a number of bots is never negative");
    warnOfBots(count);
    const std::string bots = std::to_string(count);
    // The document's bots follow the running server's, as the management window's do.
    controls_.setText(outlet::manSetBotsLabel, bots);
    controls_.setText(outlet::botsLabel, bots);
    live_.sendBots(bots, source);
    return CommandResult::done();
}

// What quitting means depends on the phase: a running server is told, a starting one is told
// later, and in the other phases short of idle only the relaunch is called off.
CommandResult LocalRun::quit(const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    switch (phase_.load()) {
        case RunPhase::idle:
            return CommandResult::refusal(Code::noRun, "no server is running");
        case RunPhase::waitingToRestart:
            // Nothing runs to be asked; quitting means the relaunch does not come.
            restarts_->control().callOff();
            return CommandResult::done();
        case RunPhase::running:
            break;
        case RunPhase::starting:
            // It cannot take "quit" yet: it gets it once it runs, and no relaunch follows.
            restarts_->control().callOff();
            // serverRunning posts a task that takes this source and calls quit() again, by then in
            // the running phase. A second quit during the start just replaces the source.
            quitOnceRunning_ = source;
            return CommandResult::done();
        case RunPhase::quitting:
        case RunPhase::shuttingDown:
            // Going down already: the run ends with it, whatever relaunch was to follow.
            restarts_->control().callOff();
            return CommandResult::done();
    }
    live_.sendQuit(source);
    enter(RunPhase::quitting);
    return CommandResult::done();
}

CommandResult LocalRun::restart(const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    switch (phase_.load()) {
        case RunPhase::idle:
        case RunPhase::waitingToRestart:
            return CommandResult::refusal(Code::noRun, "no server is running");
        case RunPhase::starting:
            return CommandResult::refusal(Code::wrongPhase, "the server is still starting");
        case RunPhase::quitting:
        case RunPhase::shuttingDown:
            return CommandResult::refusal(Code::wrongPhase, "the server is going down already");
        case RunPhase::running:
            break;
    }
    CommandResult result = restarts_->control().requestRestart(source);
    session_.loopWake->notify();  // the loop steps the restart each second from now on
    return result;
}

CommandResult LocalRun::cancelRestart(const CommandSource& source) {
    CORVANE_ASSERT_MAIN_THREAD();
    if (phase_.load() == RunPhase::idle) {
        return CommandResult::refusal(Code::noRun, "no server is running");
    }
    CommandResult result = restarts_->control().cancelRestart(source);
    session_.loopWake->notify();
    return result;
}

void LocalRun::warnOfBots(int bots) {
    const int max = settings_.integer("maxPlayersLabel");
    if (botsWarned && botsFillServer(bots, max)) botsWarned(botsWarningText(bots, max));
}

bool LocalRun::quitForRestart(const CommandSource&) {
    // The phase is tested first, so the flag stays untouched when no server is running. The
    // exchange lets just one caller through: whoever finds the flag already set gets false.
    if (phase_.load() != RunPhase::running || session_.weHaveToQuit.exchange(true)) return false;
    // As Quit does, without its notice to the players: the restart said its own.
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setEnabled(outlet::manQuitButton, false);
    enter(RunPhase::quitting);
    return true;
}

void LocalRun::restartWaiting(bool waiting) {
    // Told by the supervision thread as the run ends, or by the main thread between runs:
    // never both at once.
    const RunPhase now = phase_.load();
    // At the end of a run this goes from shuttingDown to waitingToRestart, between runs from idle.
    // In other phases the call changes nothing, so a wait that ends after a launch has entered
    // starting cannot pull it back to idle.
    if (waiting && (now == RunPhase::idle || now == RunPhase::shuttingDown)) {
        enter(RunPhase::waitingToRestart);
    } else if (!waiting && now == RunPhase::waitingToRestart) {
        enter(RunPhase::idle);
    }
}

CommandResult LocalRun::stopNow(const CommandSource&) {
    CORVANE_ASSERT_MAIN_THREAD();
    switch (phase_.load()) {
        case RunPhase::idle:
        case RunPhase::waitingToRestart:
            return CommandResult::refusal(Code::noRun, "no server is running");
        case RunPhase::shuttingDown:
            return CommandResult::refusal(Code::wrongPhase, "the server has ended");
        case RunPhase::starting:
        case RunPhase::running:
        case RunPhase::quitting:
            break;
    }
    // Only asks: the supervisor acts at its next tick, so the server may still be there when this
    // returns.
    launch_.endQuitGrace();
    return CommandResult::done();
}

RunStatus LocalRun::status() const {
    CORVANE_ASSERT_MAIN_THREAD();
    RunStatus s;
    s.phase = phase_.load();
    const std::vector<PlayerRow> table = session_.playerArray();
    s.playerCount = static_cast<int>(table.size());
    for (const PlayerRow& row : table) s.botCount += row.isBot() ? 1 : 0;
    s.map = session_.listedMap();
    s.listing = session_.listing.load();
    s.silentPolls = session_.silentPolls.load();
    s.alteredSettings = session_.alteredSettings();
    s.serverName = settings_.text("serverName");
    s.serverMessage = session_.shownMessage();
    s.restartCount = restarts_->control().restartCount();
    s.restartsGaveUp = restarts_->givenUp();
    s.crashesCounted = restarts_->crashesCounted();
    s.failedRestartsCounted = restarts_->failedRestartsCounted();
    s.startFailure = session_.startFailure();
    s.forcedStop = session_.stoppedByCorvane;
    {
        std::lock_guard lock(endMutex_);
        s.serverEnd = lastEnd_;
    }
    s.quitSent = session_.weHaveToQuit || quitTyped_;
    s.bansChanged = session_.banListChanged;
    return s;
}

RunNotices LocalRun::notices() const {
    CORVANE_ASSERT_MAIN_THREAD();
    return {controls_.text(outlet::statusMessage), controls_.text(outlet::manServerStatus)};
}

std::vector<PlayerRow> LocalRun::players() const {
    CORVANE_ASSERT_MAIN_THREAD();
    return session_.playerArray();
}

std::string LocalRun::consoleText() const {
    CORVANE_ASSERT_MAIN_THREAD();
    return controls_.text(outlet::theText);
}

std::vector<std::string> LocalRun::availableMaps() const {
    CORVANE_ASSERT_MAIN_THREAD();
    if (phase_.load() == RunPhase::idle)
        return splitWords(controls_.text(outlet::availableMapList));
    // During a run, the maps it was launched with.
    return runMaps_;
}

int LocalRun::addListener(std::function<void(RunChange)> listener) {
    CORVANE_ASSERT_MAIN_THREAD();
    // Ids count up from 1 and are not handed out again, so removing an old id cannot take away a
    // newer listener.
    const int id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void LocalRun::removeListener(int id) {
    CORVANE_ASSERT_MAIN_THREAD();
    listeners_.erase(id);
}

void LocalRun::addConsoleSink(ConsoleSink* sink) {
    CORVANE_ASSERT_MAIN_THREAD();
    sinks_.add(sink);
}

void LocalRun::removeConsoleSink(ConsoleSink* sink) {
    CORVANE_ASSERT_MAIN_THREAD();
    sinks_.remove(sink);
}

void LocalRun::serverRunning() {
    // The restarts first: whoever finds the phase running finds its restart count with it.
    restarts_->runStarted();
    // The phase changes before the task below is posted, so the quit() in it finds the server
    // running and does not store the request again.
    enter(RunPhase::running);
    // A quit asked for while it started.
    platform_.postToMain([this, alive = alive_] {
        // quitOnceRunning_ belongs to the main thread, so it is looked at here and not on the
        // supervision thread that calls serverRunning.
        if (!*alive || !quitOnceRunning_) return;
        // Emptied as it is read, so the stored quit is carried out once. If the server has ended
        // meanwhile, quit() acts on the phase it finds.
        const CommandSource source = *std::exchange(quitOnceRunning_, std::nullopt);
        quit(source);
    });
}

void LocalRun::supervisionTick() {
    restarts_->tick();
}

Duration LocalRun::supervisionQuietFor() const {
    return restarts_->control().quietFor();
}

// From here on, commands that need a server are refused, while quit() can still call off a
// relaunch.
void LocalRun::serverEnded() {
    enter(RunPhase::shuttingDown);
}

ServerEnd LocalRun::howTheServerEnded() const {
    RunEndFacts facts;
    facts.abandoned = launch_.supervisor_.abandoned();
    facts.startFailure = session_.startFailure();
    facts.stoppedByCorvane = session_.stoppedByCorvane;
    facts.quitSent = session_.weHaveToQuit || quitTyped_;
    if (session_.myTask) facts.waitStatus = session_.myTask->exitStatus();
    return serverEndOf(facts);
}

std::optional<std::string> LocalRun::unrestartedCrash() {
    return restarts_->unrestartedCrash(howTheServerEnded());
}

void LocalRun::shutdownComplete() {
    const ServerEnd end = howTheServerEnded();
    {
        std::lock_guard lock(endMutex_);
        lastEnd_ = end;
    }
    restarts_->runEnded(end);
    // Unless the run now waits for its relaunch.
    if (phase_.load() == RunPhase::shuttingDown) enter(RunPhase::idle);
}

// The run no longer counts as in progress here, so a launch made from this point is not refused on
// that ground.
void LocalRun::afterRun() {
    restarts_->afterRun();
}

}  // namespace corvane
