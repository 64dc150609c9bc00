#include "app/LaunchController.h"
#include "common/Alerts.h"
#include "common/AtomicFile.h"
#include "common/IntegerValue.h"
#include "common/Text.h"
#include "process/ServerConfig.h"
#include "server/LiveCommands.h"

namespace corvane {

namespace {

constexpr std::string_view launchingText = "Launching the server...";
constexpr std::string_view banner =
    "MoH:Breakthrough server run by Corvane - Breakthrough.\n"
    "Corvane is free software, offered without any warranty.\n"
    "\n"
    "mohaab_server and Medal of Honor are the property of their rights holder.\n";

}  // namespace

// A server named "Alpha" gives "Alpha — Corvane"; without a name the dash is left out too.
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
          controls, session_,
          [this](std::vector<std::string> lines, const CommandSource& source) {
              console_.talkLines(lines, source);
          },
          [this](Duration delay, std::function<void()> then) {
              console_.afterLines(delay, std::move(then));
          }),
      run_(*this, controls, platform, settings, session_, console_, live_, processes),
      actions_(run_, controls, platform,
               [this] {
                   // The document's bots follow the field, and are asked about there.
                   controls_.setText(outlet::botsLabel, controls_.text(outlet::manSetBotsLabel));
                   checkBotsValue();
               }),
      runControls_(controls, platform),
      supervisor_(controls, platform, clock, settings, session_, console_, live_, run_,
                  runControls_, *this),
      signOnJob_(platform) {}

LaunchController::~LaunchController() {
    // The supervisor goes first because it works with the console, which is stopped next.
    supervisor_.stop();
    // Work the writer still holds reaches into the live actions, which go before it.
    console_.stop();
}

void LaunchController::checkBotsValue() {
    if (controls_.text(outlet::botsLabel).empty()) controls_.setText(outlet::botsLabel, "0");
    const int bots = integerValue(controls_.text(outlet::botsLabel));
    const int max = settings_.integer("maxPlayersLabel");
    if (!botsFillServer(bots, max)) return;
    platform_.beep();
    const int choice =
        platform_.runAlert({AlertKind::moreBotsThanPlayers, botsWarningText(bots, max)});
    if (choice == 0) {
        controls_.setText(outlet::botsLabel, "0");
        controls_.setText(outlet::manSetBotsLabel, controls_.text(outlet::botsLabel));
    }
}

void LaunchController::launchGameInit() {
    if (mapsReadyOrLater && !mapsReadyOrLater([this] { launchGameInit(); })) return;
    const std::string folder = controls_.text(outlet::gameFolder);
    if (gameProcessRuns(processes_, folder)) {
        alertWithHelp(platform_, AlertKind::cannotLaunch,
                      "The dedicated server process is already running. Please quit the process." +
                          runningGameProcessesText(processes_, folder),
                      HelpTopic::quitting);
        return;
    }
    if (session_.gameIsRunning || runInProgress()) return;
    if (showsAttachedRun && showsAttachedRun()) return;
    // A front end that asks nobody hears the warning from the run itself.
    if (!run_.botsWarned) checkBotsValue();
    const CommandResult launched = run_.launch(RunApi::LaunchMode::attended, {});
    using Launch = CommandResult::Launch;
    if (launched.launch == Launch::serverRunning) {
        alertWithHelp(platform_, AlertKind::cannotLaunch, launched.message, HelpTopic::quitting);
    } else if (launched.launch == Launch::configNotWritten) {
        alertWithHelp(platform_, AlertKind::cannotLaunch, launched.message, HelpTopic::savingFiles);
    }
}

bool LaunchController::beginRun() {
    if (!supervisor_.claim()) return false;

    mainController_.checkServMessNow();
    session_.banListChanged = false;
    // The new run's table is empty until its first poll; the window shows no player of the
    // last run meanwhile, whom a kick could no longer reach.
    session_.setPlayerArray({});
    runControls_.showPlayerTable({}, false);

    std::vector<std::string> maps{"select a map..."};
    for (auto& m : splitWords(controls_.text(outlet::availableMapList))) maps.push_back(m);
    controls_.setItems(outlet::mapSelector, std::move(maps));
    controls_.setInteger(outlet::mapSelector, 0);
    controls_.setEnabled(outlet::mapSelectorButton, false);

    controls_.setAnimating(outlet::spinner, true);
    controls_.setAnimating(outlet::manSpinner, true);
    // Black again: the last run's crash or give-up stood in red until now.
    controls_.setTextAndColour(outlet::statusMessage, std::string(launchingText),
                               TextColour::black);
    controls_.setEnabled(outlet::launchButton, false);

    controls_.setText(outlet::manSetBotsLabel,
                      std::to_string(integerValue(controls_.text(outlet::botsLabel))));
    runControls_.launchColumn();
    controls_.setText(outlet::theText, std::string(banner));

    const std::string gameFolder = controls_.text(outlet::gameFolder);
    const ServerConfigInputs inputs = serverConfigInputs(controls_);
    const std::string configPath = serverConfigPath(gameFolder);
    // The file holds the remote-console password: only its owner may read it, whatever
    // mode a file left there by an earlier run or another tool had.
    const ServerConfig config = buildServerConfig(settings_, inputs);
    // Nor is it written without the folder's lock: it would be another run's file.
    if (session_.lockedGameFolder() != gameFolder ||
        !writeFileAtomically(configPath, config.text, 0600, ReplacedFileMode::reset)) {
        // No process was started, so no shutdown will follow: back to idle here.
        runControls_.runCommandsOff();
        controls_.setAnimating(outlet::spinner, false);
        controls_.setAnimating(outlet::manSpinner, false);
        controls_.setTextAndColour(outlet::statusMessage, "The server is ready for launch.",
                                   TextColour::black);
        runControls_.idle();
        supervisor_.release();
        return false;
    }
    session_.configPath = configPath;
    session_.setAlteredSettings({config.alteredSettings.begin(), config.alteredSettings.end()});
    // Named, never shown: a changed value may be the password.
    if (!config.alteredSettings.empty()) {
        controls_.appendText(outlet::theText,
                             "\n" + configAlteredNotice(config.alteredSettings) + "\n");
    }

    const ServerCommandLine line = serverCommandLine(gameFolder, settings_.integer("netPortLabel"),
                                                     settings_.flag("isOnlineServer"));

    controls_.setText(outlet::manServerName, controls_.text(outlet::serverName));
    controls_.setTitle(outlet::managementWindow,
                       managementWindowTitle(controls_.text(outlet::serverName)));
    controls_.setTextAndColour(outlet::manServerStatus, std::string(launchingText),
                               TextColour::blue);
    showManagementWindow();
    if (signOnWanted(settings_) && corvaneServerSignOn) {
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
    // Captures the platform and not this controller, so posting from the child does not depend on
    // the controller still being there.
    ChildProcess::PostToMain post = [&platform](std::function<void()> fn) {
        platform.postToMain(std::move(fn));
    };
    // When makeServerProcess is set, it supplies the process in place of a plain ChildProcess. The
    // session, the console and the supervisor are all given this same object.
    session_.myTask = makeServerProcess ? makeServerProcess(what, std::move(post))
                                        : std::make_shared<ChildProcess>(what, std::move(post));
    // The output handler and the console are set up before the supervisor starts the process, so
    // the first chunk of output already has a receiver.
    session_.myTask->setOutputHandler([this](std::string_view chunk) { gotData(chunk); });
    console_.setProcess(session_.myTask);
    supervisor_.start(session_.myTask);
}

void LaunchController::showManagementWindow() {
    session_.listing = RunStatus::Listing::awaited;
    session_.setListedMap("");
    runControls_.showManagementWindow();
}

}  // namespace corvane
