/*
 * Carries a game server run from the launch request back to idle, one run at a time.
 * launchGameInit prepares the controls, writes the configuration, creates the child process object
 * and starts the supervision thread. That thread starts the process, looks once a second whether
 * it still runs, and finishes with shutdownSequence, which cleans up and gives the launch controls
 * back. runInProgress_ covers the whole way, and session_ carries the process and the run's flags
 * between the threads. Meanwhile pollServer sends "status" and turns the console text into the
 * player table, the counts and the badge.
 */
#include "server/LaunchController.h"

#include <unistd.h>

#include <future>

#include "app/Alerts.h"
#include "app/ApplicationBadge.h"
#include "common/AtomicFile.h"
#include "common/Text.h"
#include "common/WebAddresses.h"
#include "maps/GameTypes.h"
#include "server/ServerConfig.h"
#include "server/StatusParse.h"
#include "settings/IntegerValue.h"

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
// mapMenuItem is left out on purpose of both lists: it depends on the map selected, so the launch
// and the shutdown switch it off by name and LiveActions::changeMapButtonControl decides in
// between.
constexpr Outlet runOnly[] = {outlet::stopMenuItem, outlet::talkMenuItem, outlet::kickMenuItem,
                              outlet::banMenuItem};

}  // namespace

LaunchController::LaunchController(Controls& controls, Platform& platform, Clock& clock,
                                   ServerSettings& settings, MainController& mainController,
                                   const ProcessTable& processes)
    : controls_(controls),
      platform_(platform),
      clock_(clock),
      settings_(settings),
      mainController_(mainController),
      processes_(processes),
      console_(controls, clock) {}

// The order matters. abandon_ comes first, so that the shutdown skips its pauses and stops waiting
// for the main thread; terminate then lets the supervision loop see the process end. The join
// comes last because the thread uses this object's members, and destroying a joinable std::thread
// would end the program.
LaunchController::~LaunchController() {
    abandon_ = true;
    if (session_.myTask) session_.myTask->terminate();
    if (supervisor_.joinable()) supervisor_.join();
}

bool LaunchController::signOnWanted() const {
    return settings_.flag("showInCorvaneServerList") && settings_.flag("isOnlineServer");
}

void LaunchController::checkBotsValue() {
    if (controls_.text(outlet::botsLabel).empty()) controls_.setText(outlet::botsLabel, "0");
    const int bots = integerValue(controls_.text(outlet::botsLabel));
    const int max = settings_.integer("maxPlayersLabel");
    // With a maximum of 16 players, 15 bots pass and 16 raise the alert. A maximum of 0 is not
    // compared at all.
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
        // The management window's field has to follow, because LiveActions::changeBotsAmount sends
        // the text of that field after its bots check.
        controls_.setText(outlet::manSetBotsLabel, controls_.text(outlet::botsLabel));
    }
}

// Both map controls start switched off because the selector stands on its placeholder when a run
// begins.
void LaunchController::setLaunchColumn() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, false);
    for (const Outlet o : runOnly) controls_.setEnabled(o, true);
    controls_.setEnabled(outlet::mapMenuItem, false);
    controls_.setEnabled(outlet::manQuitButton, true);
    controls_.setEnabled(outlet::mapSelectorButton, false);
}

void LaunchController::setIdleControls() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, true);
}

void LaunchController::launchGameInit() {
    // Tested before runInProgress_ is taken, so this refusal has no flag to give back.
    if (gameProcessRuns(processes_)) {
        alertWithHelp(platform_, "Cannot launch the server",
                      "The dedicated server process is already running. Please quit the process.",
                      "OK", HelpTopic::quitting);
        return;
    }
    // The run-in-progress flag, not gameIsRunning alone: that is set later, on the
    // supervision thread, so two launches in a row would both pass it.
    if (session_.gameIsRunning || runInProgress_.exchange(true)) return;
    // Clearing runInProgress_ is the last thing the old thread does, so this wait is short. It
    // can't be left out: assigning a new thread to supervisor_ while the old one is still joinable
    // calls std::terminate.
    if (supervisor_.joinable()) supervisor_.join();  // the previous run has fully ended

    mainController_.checkServMessNow();
    // The flag belongs to one run: left over from the last one, it would make the shutdown fold
    // the ban list back without a ban in this run.
    session_.banListChanged = false;
    session_.setPlayerArray({});

    // The placeholder takes index 0, so real maps begin at 1; two available maps give items 0 to
    // 2. LiveActions relies on this when it takes an index above 0 for a real map.
    std::vector<std::string> maps{"select a map..."};
    for (auto& m : splitWords(controls_.text(outlet::availableMapList))) maps.push_back(m);
    controls_.setItems(outlet::mapSelector, std::move(maps));
    controls_.setInteger(outlet::mapSelector, 0);
    controls_.setEnabled(outlet::mapSelectorButton, false);

    controls_.setAnimating(outlet::spinner, true);
    controls_.setAnimating(outlet::manSpinner, true);
    controls_.setText(outlet::statusMessage, std::string(launchingText));
    controls_.setEnabled(outlet::launchButton, false);

    checkBotsValue();
    // Copied after the check, which may just have set the number to 0. Going through integerValue
    // puts a plain number in the field instead of the text as typed.
    controls_.setText(outlet::manSetBotsLabel,
                      std::to_string(integerValue(controls_.text(outlet::botsLabel))));
    setLaunchColumn();
    controls_.setText(outlet::theText, std::string(banner));
    clock_.sleepFor(Duration(1.0));

    const std::string gameFolder = controls_.text(outlet::gameFolder);
    ServerConfigInputs inputs;
    inputs.mapRotation = controls_.text(outlet::mapRotation);
    inputs.gameTypeTag = gameTypeTag(controls_.integer(outlet::gameType));
    inputs.siteHost = hostOf(siteAddress());
    const std::string configPath = serverConfigPath(gameFolder);
    // The file holds the remote-console password: only its owner may read it.
    if (!writeFileAtomically(configPath, buildServerConfig(settings_, inputs), 0600)) {
        alertWithHelp(platform_, "Cannot launch the server",
                      "The server configuration file could not be saved.", "OK",
                      HelpTopic::savingFiles);
        // No process was started, so no shutdown will follow: back to idle here.
        for (const Outlet o : runOnly) controls_.setEnabled(o, false);
        controls_.setAnimating(outlet::spinner, false);
        controls_.setAnimating(outlet::manSpinner, false);
        controls_.setTextAndColour(outlet::statusMessage, "The server is ready for launch.",
                                   TextColour::black);
        setIdleControls();
        runInProgress_ = false;
        return;
    }
    // Remembered only once the file has been written; shutdownSequence deletes the file at this
    // path.
    session_.configPath = configPath;

    const ServerCommandLine line = serverCommandLine(gameFolder, settings_.integer("netPortLabel"),
                                                     settings_.flag("isOnlineServer"));

    controls_.setText(outlet::manServerName, controls_.text(outlet::serverName));
    controls_.setTextAndColour(outlet::manServerStatus, std::string(launchingText),
                               TextColour::blue);
    showManagementWindow();
    if (signOnWanted() && corvaneServerSignOn) corvaneServerSignOn();

    // The posting function below captures the Platform and not `this`, so it doesn't depend on the
    // controller while the task is shared with others.
    Platform& platform = platform_;
    session_.myTask = std::make_shared<ChildProcess>(
        ChildSpec{line.launchPath, line.workingDirectory, line.arguments},
        [&platform](std::function<void()> fn) { platform.postToMain(std::move(fn)); });
    // Set before the supervision thread calls start(), so the handler is in place for the server's
    // first output.
    session_.myTask->setOutputHandler([this](std::string_view chunk) { gotData(chunk); });
    console_.setProcess(session_.myTask);

    // Last, because the thread uses session_.myTask and session_.configPath at once or later;
    // starting it makes the writes above visible to it.
    supervisor_ = std::thread([this] { launchGameThread(); });
}

void LaunchController::showManagementWindow() {
    controls_.setVisible(outlet::managementWindow, true);
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

// The two texts are put back to the waiting message so that the next run doesn't open with the old
// player count and map. shutdownSequence calls this on the supervision thread, so raising the main
// window is posted to the main thread, with a reference to the Platform instead of `this`.
void LaunchController::hideManagementWindow() {
    controls_.setVisible(outlet::mainWindow, true);
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, false);
    Platform& platform = platform_;
    platform_.postToMain([&platform] { platform.bringToFront(outlet::mainWindow); });
}

// Body of the supervision thread. A process that fails to start skips the loop but goes through
// the same shutdownSequence, which is what returns the controls to idle and clears runInProgress_.
void LaunchController::launchGameThread() {
    ChildProcess& task = *session_.myTask;
    const bool running = task.start() && task.isRunning();
    // Clears a quit request left by the previous run before this one is marked as running.
    session_.weHaveToQuit = false;
    session_.gameIsRunning = running;
    if (running) {
        controls_.setTextAndColour(outlet::statusMessage, "The server is running.",
                                   TextColour::black);
        controls_.setAnimating(outlet::spinner, false);
        controls_.setText(outlet::currentServMess, "[Waiting to send first message.]");
        // The end of the process is noticed up to about a second late, since the state is read
        // once after each pause.
        while (session_.gameIsRunning) {
            clock_.sleepFor(Duration(1.0));
            session_.gameIsRunning = task.isRunning();
        }
    }
    shutdownSequence();
}

// Must not be called on the main thread, which would then wait for work only it can do. The
// promise is shared and fn is copied into the posted function, so both are still valid if that
// function runs after the wait was given up.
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
    // The file holds the remote-console password, so it is removed once the run is over.
    if (!session_.configPath.empty()) ::unlink(session_.configPath.c_str());
    if (signOnWanted() && corvaneServerSignOff) corvaneServerSignOff();
    controls_.setText(outlet::statusMessage, "The server is not running.");
    // A server that never started leaves both spinners running otherwise.
    controls_.setAnimating(outlet::spinner, false);
    controls_.setAnimating(outlet::manSpinner, false);
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    // Waits for the main thread to finish the folding before the launch controls come back below;
    // at program end the wait is given up.
    if (session_.banListChanged && getBanlistFromBanlistString) {
        runOnMainAndWait(getBanlistFromBanlistString);
    }
    Platform& platform = platform_;
    platform_.postToMain([&platform] { updateApplicationBadge(platform, 0); });
    hideManagementWindow();
    session_.gameIsRunning = false;
    if (session_.myTask) session_.myTask->stopReading();
    setIdleControls();
    // Cleared last: from here launchGameInit may begin a new run, and it joins this thread before
    // it touches the session.
    runInProgress_ = false;
}

void LaunchController::pollServer() {
    talkToServer("status");
    // The reading is taken from the console's whole text, not from a reply handed back by the
    // command above.
    const StatusReading reading = readStatus(controls_.text(outlet::theText));
    if (!reading.answer) {
        if (reading.notRunningSeen) {
            controls_.setTextAndColour(outlet::manServerStatus, "The server is not running.",
                                       TextColour::red);
        }
        return;
    }
    controls_.setAnimating(outlet::manSpinner, false);
    controls_.setTextAndColour(outlet::manServerStatus, "The server is running.",
                               TextColour::black);
    // An answer can come without a player list. The server then shows as running, while the table,
    // the map, the counts and the badge keep their last values.
    if (!reading.answer->players) return;
    const std::vector<PlayerRow>& players = *reading.answer->players;
    // The session's table is replaced before the visible rows. A selection read in between finds
    // the two different, and LiveActions::selectedRow then returns nothing instead of the wrong
    // player.
    session_.setPlayerArray(players);
    controls_.setText(outlet::manCurrentMap, reading.answer->map);
    int bots = 0;
    // Bots are counted among the players too: five rows with two bots read "5 player(s) and 2
    // bot(s)", and the badge shows 5.
    for (const PlayerRow& r : players) bots += r.isBot() ? 1 : 0;
    controls_.setText(outlet::noOfPlayers, std::to_string(players.size()) + " player(s) and " +
                                               std::to_string(bots) + " bot(s)");
    const int count = static_cast<int>(players.size());
    Platform& platform = platform_;
    platform_.postToMain([&platform, count] { updateApplicationBadge(platform, count); });
    controls_.setRows(outlet::playerTable, playerTableRows(players));
}

}  // namespace corvane
