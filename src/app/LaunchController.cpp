#include "app/LaunchController.h"

#include <signal.h>
#include <unistd.h>

#include <future>

#include "app/ApplicationBadge.h"
#include "common/Alerts.h"
#include "common/AtomicFile.h"
#include "common/IntegerValue.h"
#include "common/Text.h"
#include "common/WebAddresses.h"
#include "server/Announcements.h"
#include "server/LiveCommands.h"
#include "server/MessageCycle.h"
#include "server/ServerConfig.h"
#include "server/StatusParse.h"
#include "server/SupervisionDeadlines.h"

namespace corvane {

namespace {

constexpr std::string_view launchingText = "Launching the server...";
constexpr std::string_view pleaseWait = "Please wait while the game starts...";
constexpr std::string_view banner =
    "MoH:Breakthrough server run by Corvane - Breakthrough.\n"
    "Corvane is free software, offered without any warranty.\n"
    "\n"
    "mohaab_server and Medal of Honor are the property of their rights holder.\n";

// The controls a run switches off, and a complete shutdown switches back on.
constexpr Outlet idleOnly[] = {outlet::launchButton,       outlet::launchMenuItem,
                               outlet::fileNewMenuItem,    outlet::fileOpenMenuItem,
                               outlet::fileRecentMenuItem, outlet::quitMenuItem,
                               outlet::prefsMenuItem,      outlet::checkUpdateMenuItem};
// A server may take a little longer than the pause after "status" to answer it; the poll
// waits for its own answer this many more pauses before it gives up.
constexpr int answerWaits = 8;
constexpr Duration answerPause{0.25};

// Two rows of the player list are one player when slot, name and address agree; score and
// ping change from poll to poll.
bool samePlayer(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t cell = 0; cell < playerTableColumns.size(); ++cell) {
        const PlayerRow::Column c = playerTableColumns[cell];
        if (c != PlayerRow::numColumn && c != PlayerRow::nameColumn &&
            c != PlayerRow::addressColumn) {
            continue;
        }
        if (cell >= a.size() || cell >= b.size() || a[cell] != b[cell]) return false;
    }
    return true;
}

constexpr Outlet runOnly[] = {outlet::stopMenuItem, outlet::talkMenuItem, outlet::kickMenuItem,
                              outlet::banMenuItem};

}  // namespace

std::string managementWindowTitle(std::string_view serverName) {
    if (serverName.empty()) return "Corvane";
    return std::string(serverName) + " \u2014 Corvane";
}

LaunchController::LaunchController(Controls& controls, Platform& platform, Clock& clock,
                                   ServerSettings& settings, MainController& mainController,
                                   const ProcessTable& processes)
    : controls_(controls),
      platform_(platform),
      clock_(clock),
      settings_(settings),
      mainController_(mainController),
      processes_(processes),
      console_(controls, clock),
      live_(
          controls, platform, session_,
          [this](std::vector<std::string> lines, const CommandSource& source) {
              console_.talkLines(lines, source);
          },
          [this](Duration delay, std::function<void()> then) {
              console_.afterLines(delay, std::move(then));
          },
          [this] { checkBotsValue(); }),
      run_(*this, controls, platform, settings, session_, console_, live_, processes),
      signOnJob_(platform) {}

LaunchController::~LaunchController() {
    abandon_ = true;
    if (session_.myTask) session_.myTask->terminate();
    if (supervisor_.joinable()) supervisor_.join();
    // Work the writer still holds reaches into the live actions, which go before it.
    console_.stop();
}

bool LaunchController::signOnWanted() const {
    return settings_.flag("showInCorvaneServerList") && settings_.flag("isOnlineServer");
}

void LaunchController::checkBotsValue() {
    if (controls_.text(outlet::botsLabel).empty()) controls_.setText(outlet::botsLabel, "0");
    const int bots = integerValue(controls_.text(outlet::botsLabel));
    const int max = settings_.integer("maxPlayersLabel");
    if (bots < max || max == 0) return;
    platform_.beep();
    const std::string message =
        "The amount of bots (" + std::to_string(bots) +
        ") is equal to, or bigger than the maximum amount of players (" + std::to_string(max) +
        "). Your server will be FULL with bots and no additional players will be able to join.";
    const int choice =
        platform_.runAlert({"More bots than players", message, {"Zero bots", "Never mind"}});
    if (choice == 0) {
        controls_.setText(outlet::botsLabel, "0");
        controls_.setText(outlet::manSetBotsLabel, controls_.text(outlet::botsLabel));
    }
}

void LaunchController::setLaunchColumn() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, false);
    for (const Outlet o : runOnly) controls_.setEnabled(o, true);
    // A new run starts with no player chosen.
    controls_.setSelection(outlet::playerTable, {});
    updateKickAndBan();
    controls_.setEnabled(outlet::mapMenuItem, false);
    controls_.setEnabled(outlet::manQuitButton, true);
    controls_.setEnabled(outlet::mapSelectorButton, false);
}

void LaunchController::updateKickAndBan() {
    const bool one = runInProgress_ && controls_.selection(outlet::playerTable).size() == 1;
    controls_.setEnabled(outlet::kickMenuItem, one);
    controls_.setEnabled(outlet::banMenuItem, one);
}

void LaunchController::setIdleControls() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, true);
}

void LaunchController::launchGameInit() {
    if (gameProcessRuns(processes_)) {
        alertWithHelp(platform_, "Cannot launch the server",
                      "The dedicated server process is already running. Please quit the process." +
                          runningGameProcessesText(processes_),
                      "OK", HelpTopic::quitting);
        return;
    }
    if (session_.gameIsRunning || runInProgress_) return;
    checkBotsValue();
    const CommandResult launched = run_.launch(RunApi::LaunchMode::attended, {});
    using Launch = CommandResult::Launch;
    if (launched.launch == Launch::serverRunning) {
        alertWithHelp(platform_, "Cannot launch the server", launched.message, "OK",
                      HelpTopic::quitting);
    } else if (launched.launch == Launch::configNotWritten) {
        alertWithHelp(platform_, "Cannot launch the server", launched.message, "OK",
                      HelpTopic::savingFiles);
    }
}

bool LaunchController::beginRun() {
    // The run-in-progress flag, not gameIsRunning alone: that is set later, on the
    // supervision thread, so two launches in a row would both pass it.
    if (session_.gameIsRunning || runInProgress_.exchange(true)) return false;
    if (supervisor_.joinable()) supervisor_.join();  // the previous run has fully ended

    mainController_.checkServMessNow();
    session_.banListChanged = false;
    session_.setPlayerArray({});

    std::vector<std::string> maps{"select a map..."};
    for (auto& m : splitWords(controls_.text(outlet::availableMapList))) maps.push_back(m);
    controls_.setItems(outlet::mapSelector, std::move(maps));
    controls_.setInteger(outlet::mapSelector, 0);
    controls_.setEnabled(outlet::mapSelectorButton, false);

    controls_.setAnimating(outlet::spinner, true);
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setText(outlet::statusMessage, std::string(launchingText));
    controls_.setEnabled(outlet::launchButton, false);

    controls_.setText(outlet::manSetBotsLabel,
                      std::to_string(integerValue(controls_.text(outlet::botsLabel))));
    setLaunchColumn();
    controls_.setText(outlet::theText, std::string(banner));

    const std::string gameFolder = controls_.text(outlet::gameFolder);
    const ServerConfigInputs inputs = serverConfigInputs(controls_);
    const std::string configPath = serverConfigPath(gameFolder);
    // The file holds the remote-console password: only its owner may read it, whatever
    // mode a file left there by an earlier run or another tool had.
    if (!writeFileAtomically(configPath, buildServerConfig(settings_, inputs), 0600,
                             ReplacedFileMode::reset)) {
        // No process was started, so no shutdown will follow: back to idle here.
        for (const Outlet o : runOnly) controls_.setEnabled(o, false);
        controls_.setAnimating(outlet::spinner, false);
        controls_.setAnimating(outlet::manSpinner, false);
        controls_.setTextAndColour(outlet::statusMessage, "The server is ready for launch.",
                                   TextColour::black);
        setIdleControls();
        runInProgress_ = false;
        return false;
    }
    session_.configPath = configPath;

    const ServerCommandLine line = serverCommandLine(gameFolder, settings_.integer("netPortLabel"),
                                                     settings_.flag("isOnlineServer"));

    controls_.setText(outlet::manServerName, controls_.text(outlet::serverName));
    controls_.setTitle(outlet::managementWindow,
                       managementWindowTitle(controls_.text(outlet::serverName)));
    controls_.setTextAndColour(outlet::manServerStatus, std::string(launchingText),
                               TextColour::blue);
    showManagementWindow();
    if (signOnWanted() && corvaneServerSignOn) {
        // The list may take its whole time-out to answer. The window goes on meanwhile,
        // without the commands that would change the document under the launch.
        controls_.setEnabled(outlet::saveMenuItem, false);
        controls_.setEnabled(outlet::saveAsMenuItem, false);
        const bool started =
            signOnJob_.start([this] { corvaneServerSignOn(); },
                             [this, line] {
                                 controls_.setEnabled(outlet::saveMenuItem, true);
                                 controls_.setEnabled(outlet::saveAsMenuItem, true);
                                 startServerProcess(line);
                             });
        if (started) return true;
    }
    startServerProcess(line);
    return true;
}

void LaunchController::startServerProcess(const ServerCommandLine& line) {
    Platform& platform = platform_;
    const ChildSpec what{line.launchPath, line.workingDirectory, line.arguments};
    ChildProcess::PostToMain post = [&platform](std::function<void()> fn) {
        platform.postToMain(std::move(fn));
    };
    session_.myTask = makeServerProcess ? makeServerProcess(what, std::move(post))
                                        : std::make_shared<ChildProcess>(what, std::move(post));
    session_.myTask->setOutputHandler([this](std::string_view chunk) { gotData(chunk); });
    console_.setProcess(session_.myTask);

    supervisor_ = std::thread([this] { launchGameThread(); });
}

void LaunchController::showManagementWindow() {
    // Until the first poll has listed the players and the map.
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, true);
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

void LaunchController::hideManagementWindow() {
    controls_.setVisible(outlet::mainWindow, true);
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, false);
    Platform& platform = platform_;
    platform_.postToMain([&platform] { platform.bringToFront(outlet::mainWindow); });
}

void LaunchController::launchGameThread() {
    ServerProcess& task = *session_.myTask;
    session_.stoppedByCorvane = false;
    session_.setStartFailure({});
    quitGraceEnded_ = false;
    // The launch's one-second pause, here rather than on the main thread: the process
    // still starts a second after the banner at the earliest.
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    const bool started = !abandon_ && task.start();
    const bool running = started && task.isRunning();
    session_.weHaveToQuit = false;
    session_.gameIsRunning = running;
    if (!started && !abandon_) {
        const std::string why = task.startFailure();
        session_.setStartFailure(why.empty() ? "the server could not be started" : why);
        controls_.appendText(outlet::theText, "\n" + session_.startFailure() + "\n");
    }
    if (running) {
        run_.serverRunning();
        if (serverFoundRunning) serverFoundRunning();
        superviseRunningServer(task);
    }
    run_.serverEnded();
    shutdownSequence();
    run_.afterRun();
    if (runEnded) runEnded();
}

void LaunchController::superviseRunningServer(ServerProcess& task) {
    controls_.setTextAndColour(outlet::statusMessage, "The server is running.", TextColour::black);
    controls_.setAnimating(outlet::spinner, false);
    const TimePoint start = clock_.now();
    SupervisionDeadlines deadlines(start);
    MessageCycle messages(settings_.text("servMessText"), hostOf(siteAddress()), start,
                          settings_.integer("servMessTime"));
    controls_.setText(outlet::currentServMess, kWaitingForFirstMessage);

    std::optional<StopEscalation> escalation;
    // Every setting is read where it is used, so a change in the window counts at once.
    while (session_.gameIsRunning) {
        clock_.sleepFor(Duration(1.0));
        session_.gameIsRunning = task.isRunning();
        if (!session_.gameIsRunning) break;
        if (session_.weHaveToQuit) {
            quittingTick(task, escalation);
            continue;
        }
        if (deadlines.pollDue(clock_.now())) {
            pollStep();
            deadlines.pollDone(clock_.now());
        }
        if (settings_.flag("enableServMess")) {
            const MessageCycle::Step step = messages.step(
                clock_.now(), settings_.integer("servMessTime"), settings_.integer("servMessWait"));
            if (step.display) controls_.setText(outlet::currentServMess, *step.display);
            if (step.command) talkToServer(*step.command, CommandSource::supervision("messages"));
        }
        if (deadlines.signOnDue(clock_.now())) {
            if (signOnWanted() && corvaneServerSignOn) corvaneServerSignOn();
            deadlines.signOnDone(clock_.now());
        }
        run_.supervisionTick();  // the restarts' warnings and their quit
    }
}

// "quit" on every tick for the grace period; then the process group is stopped with
// signals, since a supervisor must always be able to end.
void LaunchController::quittingTick(ServerProcess& task,
                                    std::optional<StopEscalation>& escalation) {
    if (!escalation) {
        const int seconds = serverStopTimeout ? serverStopTimeout() : kDefaultStopTimeout;
        escalation.emplace(Duration(static_cast<double>(seconds)));
    }
    switch (escalation->next(clock_.now(), quitGraceEnded_)) {
        case StopEscalation::Step::sendQuit:
            talkToServer("quit", CommandSource::supervision("stop"));
            break;
        case StopEscalation::Step::terminate:
            session_.stoppedByCorvane = true;
            controls_.appendText(outlet::theText,
                                 "\n" + stoppedServerNotice(escalation->secondsGiven()) + "\n");
            task.signalGroup(SIGTERM);
            break;
        case StopEscalation::Step::kill:
            if (task.signalGroup(0)) task.signalGroup(SIGKILL);
            break;
        case StopEscalation::Step::wait:
            break;
    }
}

void LaunchController::pollStep() {
    // Without a fresh listing there is nothing new to kick or announce: the table is the
    // last poll's, and its slots may belong to other players by now.
    if (!pollServer()) return;
    if (settings_.flag("enableAutoKick")) autoKickPlayers();
    if (settings_.flag("leadMessEnabled")) {
        for (const std::string& line : announcementLines(session_.playerArray())) {
            talkToServer(line, CommandSource::supervision("announcement"));
        }
    }
}

void LaunchController::runOnMainAndWait(const std::function<void()>& fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    platform_.postToMain([fn, done] {
        fn();
        done->set_value();
    });
    // At program end the main thread is waiting for us instead; it has no time for this.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (abandon_) return;
    }
}

void LaunchController::shutdownSequence() {
    controls_.appendText(outlet::theText, "\nPlease wait, server is going down...\n");
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    // The launch controls and the file commands wait for the end of the sequence: a new
    // run or an open before the ban list is folded back would lose the run's bans.
    for (const Outlet o : runOnly) controls_.setEnabled(o, false);
    controls_.setEnabled(outlet::mapMenuItem, false);
    if (!session_.configPath.empty()) ::unlink(session_.configPath.c_str());
    if (signOnWanted() && corvaneServerSignOff) corvaneServerSignOff();
    controls_.setText(outlet::statusMessage, "The server is not running.");
    // A server that never started leaves both spinners running otherwise.
    controls_.setAnimating(outlet::spinner, false);
    controls_.setAnimating(outlet::manSpinner, false);
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    if (session_.banListChanged && getBanlistFromBanlistString) {
        runOnMainAndWait(getBanlistFromBanlistString);
    }
    Platform& platform = platform_;
    platform_.postToMain([&platform] { updateApplicationBadge(platform, 0); });
    hideManagementWindow();
    session_.gameIsRunning = false;
    if (session_.myTask) session_.myTask->stopReading();
    setIdleControls();
    // The phase first: whoever finds no run in progress finds the run's phase past it.
    run_.shutdownComplete();
    runInProgress_ = false;
}

bool LaunchController::quitGame(bool ask) {
    if (!session_.gameIsRunning || session_.weHaveToQuit) return false;
    if (ask && quitNeedsConfirmation(controls_.text(outlet::noOfPlayers))) {
        platform_.beep();
        const int choice =
            platform_.runAlert({kQuitAlertTitle,
                                kQuitAlertMessage,
                                {kQuitAlertDefaultButton, kQuitAlertAlternateButton}});
        if (choice != 1) return false;
    }
    return run_.quit({}).ok();
}

void LaunchController::rconCommand() {
    const std::string field = controls_.text(outlet::rconCommandText);
    if (field.starts_with('/')) {
        run_.raw(std::string_view(field).substr(1), {});
    } else {
        run_.say(field, {});
    }
}

void LaunchController::manKickPlayer() {
    if (const auto selected = live_.selectedRow()) {
        showRefusal(run_.kick(PlayerId::of(selected->row), {}));
    }
}

void LaunchController::manBanPlayer() {
    const auto selected = live_.selectedRow();
    if (!selected) return;
    const std::optional<BanPlan> plan =
        planBan(selected->row, controls_.text(outlet::bannedListString));
    if (!plan) return;
    platform_.beep();
    if (platform_.runAlert({plan->alertTitle, plan->alertMessage, {"OK", "Cancel"}}) != 0) return;
    // The table may have moved on while the question was open.
    showRefusal(run_.ban(PlayerId::of(selected->row), {}));
}

void LaunchController::showRefusal(const CommandResult& result) {
    if (result) return;
    platform_.beep();
    controls_.setTextAndColour(outlet::manServerStatus, result.message, TextColour::red);
}

void LaunchController::changeMap() {
    const int index = controls_.integer(outlet::mapSelector);
    const std::vector<std::string> maps = controls_.items(outlet::mapSelector);
    // Only a real map: the placeholder keeps the button and the menu item off anyway.
    if (index <= 0 || static_cast<std::size_t>(index) >= maps.size()) return;
    run_.changeMap(maps[static_cast<std::size_t>(index)], {});
}

void LaunchController::changeBotsAmount() {
    controls_.setText(outlet::botsLabel, controls_.text(outlet::manSetBotsLabel));
    checkBotsValue();
    // A number, never the field's text as such: nothing after it reaches the console.
    if (!run_.setBots(integerValue(controls_.text(outlet::manSetBotsLabel)), {})) {
        platform_.beep();
    }
}

bool LaunchController::pollServer() {
    // Only output that arrived after this "status" line can be its answer; an earlier
    // answer still in the console describes slots that may have changed hands.
    const std::uint64_t mark = console_.receivedCount();
    talkToServer("status", CommandSource::supervision("poll"));
    StatusReading reading = readStatus(console_.receivedSince(mark));
    for (int i = 0; i < answerWaits && !(reading.answer && reading.answer->players); ++i) {
        if (session_.myTask && !session_.myTask->isRunning()) break;
        clock_.sleepFor(answerPause);
        reading = readStatus(console_.receivedSince(mark));
    }
    if (!reading.answer) {
        if (reading.notRunningSeen) {
            controls_.setTextAndColour(outlet::manServerStatus, "The server is not running.",
                                       TextColour::red);
        }
        return false;
    }
    controls_.setAnimating(outlet::manSpinner, false);
    controls_.setTextAndColour(outlet::manServerStatus, "The server is running.",
                               TextColour::black);
    if (!reading.answer->players) return false;
    const std::vector<PlayerRow>& players = *reading.answer->players;
    session_.setPlayerArray(players);
    controls_.setText(outlet::manCurrentMap, reading.answer->map);
    int bots = 0;
    for (const PlayerRow& r : players) bots += r.isBot() ? 1 : 0;
    controls_.setText(outlet::noOfPlayers, std::to_string(players.size()) + " player(s) and " +
                                               std::to_string(bots) + " bot(s)");
    const int count = static_cast<int>(players.size());
    Platform& platform = platform_;
    platform_.postToMain([&platform, count] { updateApplicationBadge(platform, count); });
    applyStatusTable(players);
    return true;
}

void LaunchController::applyStatusTable(const std::vector<PlayerRow>& players) {
    std::vector<std::vector<std::string>> rows = playerTableRows(players);
    // The selection follows its player to the row it now has; when that player is gone
    // (or the row is only a kick marker) it is cleared, so a kick or ban acts on nothing.
    controls_.update(outlet::playerTable,
                     [&rows](ControlState& s) {
                         std::vector<int> selection;
                         for (const int old : s.selection) {
                             if (old < 0 || static_cast<std::size_t>(old) >= s.rows.size())
                                 continue;
                             const auto& was = s.rows[static_cast<std::size_t>(old)];
                             for (std::size_t i = 0; i < rows.size(); ++i) {
                                 if (samePlayer(rows[i], was))
                                     selection.push_back(static_cast<int>(i));
                             }
                         }
                         if (selection.size() > 1) selection.clear();
                         s.rows = std::move(rows);
                         s.selection = std::move(selection);
                     },
                     {Aspect::rows, Aspect::selection});
    updateKickAndBan();
}

}  // namespace corvane
