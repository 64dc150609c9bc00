#include "frontends/headless/HeadlessRun.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>

#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "common/WebAddresses.h"
#include "document/DocumentFile.h"
#include "document/KeptBans.h"
#include "frontends/headless/DocumentBans.h"
#include "frontends/headless/HeadlessDispatch.h"
#include "frontends/headless/HeadlessPlatform.h"
#include "frontends/headless/InputReader.h"
#include "frontends/headless/MainLoop.h"
#include "frontends/headless/SignalWatcher.h"
#include "frontends/headless/TimeScale.h"
#include "frontends/headless/control-server/ControlServer.h"
#include "maps/GameTypes.h"
#include "process/ServerConfig.h"
#include "process/StopEscalation.h"
#include "run/RunPresentation.h"
#include "schedule/CrashRestartPolicy.h"
#include "schedule/TimeZone.h"

namespace corvane::headless {

namespace {

// Reads from the real store and keeps writes in memory: a --print-config run must leave
// the administrator's preferences as they were.
class ReadOnlyPreferences final : public PreferenceStore {
  public:
    explicit ReadOnlyPreferences(const PreferenceStore& real) : real_(real) {}
    std::optional<std::string> get(std::string_view key) const override {
        if (auto v = written_.get(key)) return v;
        return real_.get(key);
    }
    void set(std::string_view key, std::string value) override {
        written_.set(key, std::move(value));
    }

  private:
    const PreferenceStore& real_;
    MemoryPreferenceStore written_;
};

// The real store, except that a --stop-timeout given on the command line answers for the
// grace period: the run reads it where it reads the preference, and nothing is stored.
class CommandLinePreferences final : public PreferenceStore {
  public:
    CommandLinePreferences(PreferenceStore& real, std::optional<int> stopTimeout)
        : real_(real), stopTimeout_(stopTimeout) {}
    std::optional<std::string> get(std::string_view key) const override {
        if (stopTimeout_ && key == kStopTimeoutPreference) return std::to_string(*stopTimeout_);
        return real_.get(key);
    }
    void set(std::string_view key, std::string value) override { real_.set(key, std::move(value)); }

  private:
    PreferenceStore& real_;
    std::optional<int> stopTimeout_;
};

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The reason a document cannot be run, or nothing when it can.
std::optional<std::string> documentProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "the document " + path + " does not exist";
    if (S_ISDIR(st.st_mode)) return path + " is a folder, not a document";
    if (!readDocumentFile(path)) return "the document " + path + " is damaged";
    return std::nullopt;
}

void writeAll(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// The console on standard output, through the queue: the run never waits for whoever
// reads it. The lines sent to the server are the log's business, not the terminal's.
class ConsoleOutput final : public ConsoleSink {
  public:
    explicit ConsoleOutput(OutputQueue& out) : out_(out) {}
    void consoleText(std::string_view text, bool) override { out_.push(text); }
    void lineSent(std::string_view, const CommandSource&) override {}

  private:
    OutputQueue& out_;
};

class Session {
  public:
    Session(const CommandLine& line, OutputQueue& out, OutputQueue& errors, PreferenceStore& prefs,
            double timeScale)
        : line_(line),
          console_(out),
          platform_(*loop_, errors),
          clocks_(runClocks(timeScale)),
          app_(platform_, *clocks_.steady, prefs),
          shell_(app_),
          dispatch_(app_.run(), [this](const std::string& text) { platform_.report(text); }) {
        if (clocks_.wall) app_.localRun().restarts().useClocks(*clocks_.wall, zone_);
        // Nobody is asked: the launch, its relaunches, !bots and a client's bots go on with
        // the bots as given, and the warning is the alert's line with "Never mind" taken.
        app_.localRun().botsWarned = [this](const std::string& warning) {
            platform_.runAlert({AlertKind::moreBotsThanPlayers, warning});
        };
        app_.consoleLog.off = line.noLog;
        // Where this run's console is kept, and each file it goes on in.
        app_.consoleLog.opened = [this](const std::string& path) {
            platform_.report("console log: " + path);
        };
    }
    ~Session();

    int printConfig();
    int run();

  private:
    void startUp();
    void followTheRun();
    void reportStatus();
    void phaseChanged();
    void writeBansOfRun();
    // The settings the configuration file changes, beside the run's other alerts.
    void reportAlteredSettings(std::span<const std::string_view> keys);
    // The control socket, when the run has one; false when the run must not start.
    bool openControlSocket();

    const CommandLine& line_;
    ConsoleOutput console_;
    // Shared with the threads that post to it.
    std::shared_ptr<MainLoop> loop_ = std::make_shared<MainLoop>();
    HeadlessPlatform platform_;
    RunClocks clocks_;
    SystemTimeZone zone_;
    CorvaneApp app_;
    AppShell shell_;
    CommandDispatch dispatch_;
    int listener_ = 0;
    bool following_ = false;
    bool launched_ = false;
    // The status lines as last written to standard error.
    RunStatus shown_;
    RunNotices shownNotices_;
    std::string shownPlayers_;
    bool bansNotSaved_ = false;  // the bans of a run could not be written to the document
    // Last, so it goes first: it holds on to the run API.
    std::unique_ptr<ControlServer> control_;
};

Session::~Session() {
    control_.reset();
    if (!following_) return;
    app_.run().removeListener(listener_);
    app_.run().removeConsoleSink(&console_);
}

void Session::startUp() {
    app_.docController().documents().applicationOpenFile(absolute(line_.document));
    StartUpOptions options;
    options.runUpdateCheck = false;
    options.offerRecoveryCopies = false;
    options.gameFolder = line_.gameFolder;
    shell_.applicationDidFinishLaunching(options);
    // Start-up posted its window work; let it land before anything reads the controls.
    loop_->runPending();
    app_.controls().flushEvents();
}

int Session::printConfig() {
    startUp();
    // The launch's own step that shapes the file, then the function that builds it. (The
    // launch asks nothing about the bots here: it writes them as the document has them.)
    app_.mainController().checkServMessNow();
    loop_->runPending();
    const ServerConfig config =
        buildServerConfig(app_.settings(), serverConfigInputs(app_.controls()));
    console_.consoleText(config.text, false);
    reportAlteredSettings(config.alteredSettings);
    return exitOk;
}

void Session::reportAlteredSettings(std::span<const std::string_view> keys) {
    if (!keys.empty()) platform_.report("corvane: " + configAlteredNotice(keys));
}

void Session::followTheRun() {
    RunApi& run = app_.run();
    run.addConsoleSink(&console_);
    listener_ = run.addListener([this](RunChange change) {
        if (change == RunChange::status) reportStatus();
        if (change == RunChange::phase) phaseChanged();
    });
    following_ = true;
}

// One line for each status line that changed since the last, in the order of the windows.
void Session::reportStatus() {
    const RunStatus now = app_.run().status();
    const RunNotices notices = app_.run().notices();
    const std::string players = playersLine(now);
    if (notices.status != shownNotices_.status) platform_.report("status: " + notices.status);
    if (notices.server != shownNotices_.server) platform_.report("server: " + notices.server);
    if (players != shownPlayers_) platform_.report("players: " + players);
    if (now.restartCount > shown_.restartCount) {
        platform_.report("restart: the server is started again, restart " +
                         std::to_string(now.restartCount) + " since the launch");
    }
    shown_ = now;
    shownNotices_ = notices;
    shownPlayers_ = players;
}

void Session::phaseChanged() {
    // The status lines that led up to the change come first.
    reportStatus();
    // The run ends with the shutdown sequence, and with it the loop.
    if (app_.run().status().phase == RunPhase::idle && launched_) loop_->quit();
}

bool Session::openControlSocket() {
    const SocketPlan plan = planRunSocket(absolute(line_.document), line_.socket);
    if (plan.path.empty()) {
        platform_.report("corvane: " + plan.note);
        return !plan.refused;
    }
    ControlServer::Options options;
    options.socketPath = plan.path;
    options.name = plan.name;
    options.documentPath = absolute(line_.document);
    options.postToMain = [loop = loop_](std::function<void()> fn) { loop->post(std::move(fn)); };
    options.report = [this](const std::string& line) { platform_.report(line); };
    options.quitAccepted = [this] { dispatch_.quitTakenElsewhere(); };
    control_ = std::make_unique<ControlServer>(app_.run(), std::move(options));
    if (auto refused = control_->start()) {
        control_.reset();
        platform_.report("corvane: " + *refused);
        return false;
    }
    platform_.report("the control socket is " + plan.path);
    return true;
}

// On the main thread, while the shutdown sequence of a run that made bans waits for it: the
// document on disk has them before the next run starts. Where the document cannot take
// them, they go into a file of their own and on standard error.
void Session::writeBansOfRun() {
    const auto bans = app_.docController().banList().entries();
    const std::string document = absolute(line_.document);
    std::size_t dropped = 0;
    const WriteResult written = writeBanListIntoDocument(document, bans, dropped);
    if (!written) {
        platform_.report("corvane: the bans of this run could not be written to " + line_.document +
                         ": " + written.error);
        // The document stays as it was; the bans must not be lost with the run.
        const KeptBans kept = keepBans(document, bans, std::time(nullptr));
        for (const std::string& line : keptBansReport(bans, kept)) {
            platform_.report("corvane: " + line);
        }
        bansNotSaved_ = true;
        return;
    }
    platform_.report("the bans of this run were written to " + line_.document);
    if (dropped > 0) platform_.systemLog(unstorableCharactersLogLine(dropped, document));
}

int Session::run() {
    followTheRun();
    // Before anything is launched: a second run of the same document stops here.
    if (!openControlSocket()) return exitNoRun;
    LaunchController& launch = app_.launchController();
    launch.getBanlistFromBanlistString = [this, foldBack = launch.getBanlistFromBanlistString] {
        if (foldBack) foldBack();
        writeBansOfRun();
    };
    startUp();
    // A restart number the document holds that the restarts cannot take as it stands (the
    // console says it too, once the server runs).
    for (const std::string& note : restartNumberNotes(app_.settings().text("restartLimit"),
                                                      app_.settings().text("restartWindow"))) {
        platform_.report("corvane: " + note);
    }
    // The launch fills the map menu from the available maps: discovery ends first (and
    // with it the launch of a document that starts by itself).
    bool mapsReady = false;
    mapsReady = app_.docController().maps().deferUntilMapsReady([&mapsReady] { mapsReady = true; });
    loop_->runUntil([&mapsReady] { return mapsReady; });
    RunApi& run = app_.run();
    // Start-up may have launched already (a document that starts by itself).
    if (run.status().phase == RunPhase::idle) {
        const CommandResult launched =
            run.launch(RunApi::LaunchMode::attended, {CommandSource::Kind::terminal, {}});
        if (launched.launch == CommandResult::Launch::folderNotReady) {
            platform_.report("corvane: " + launched.message + "; nothing was launched");
            loop_->runPending();
            return exitNoRun;
        }
        if (!launched) {
            platform_.report("corvane: " + launched.message);
            platform_.report("corvane: the server could not be launched");
            loop_->runPending();
            return exitNoRun;
        }
    }
    launched_ = true;
    // The console says it too, among the server's lines: the settings the run's
    // configuration file had to write otherwise than they are held.
    const std::vector<std::string> altered = run.status().alteredSettings;
    reportAlteredSettings(std::vector<std::string_view>(altered.begin(), altered.end()));

    {
        // Each posts to the loop, where the dispatch runs; both end with the loop.
        SignalWatcher signals([this, loop = loop_](const char* name) {
            loop->post([this, name] { dispatch_.requestQuit(name); });
        });
        // Commands from standard input, one line each. End of input leaves the server running.
        InputReader input(
            STDIN_FILENO,
            [this, loop = loop_](std::string line) {
                loop->post([this, line = std::move(line)] { dispatch_.handleLine(line); });
            },
            [this](const std::string& line) { platform_.report(line); });
        // The run ends with the shutdown sequence, whose end (the idle phase) ends the loop.
        loop_->run();
    }
    loop_->runPending();

    const RunStatus ended = run.status();
    int status = exitOk;
    if (ended.restartsGaveUp) {
        // The status line said how often it crashed; a service manager must not go on.
        status = exitRestartsGaveUp;
    } else if (!ended.startFailure.empty()) {
        // It never ran, so this is no server that ended by itself.
        platform_.report("corvane: " + ended.startFailure);
        status = exitNoRun;
    } else if (ended.forcedStop) {
        status = exitServerStopped;
    } else if (!dispatch_.quitRequested() && !ended.quitSent && !dispatch_.relaunchCancelled()) {
        // Nobody asked it to end: a crash, for the service manager to restart.
        status = exitServerEnded;
    }
    if (bansNotSaved_) status = exitBansNotSaved;
    // A client that waited for the end hears of it now, with the bans in the document.
    if (control_) control_->stop();
    shell_.applicationWillTerminate();
    return status;
}

}  // namespace

int runHeadless(const CommandLine& line, std::FILE* out, std::FILE* errors) {
    if (line.mode == Mode::help) {
        writeAll(out, usageText());
        return exitOk;
    }
    if (line.mode == Mode::version) {
        writeAll(out, std::string("corvane-headless ") + build::versionString + "\n");
        return exitOk;
    }
    // An address that would put a user name, a query or a line break into a request or
    // the configuration file is a mistake in how the program was started.
    if (const auto refused = refusedWebAddressVariables(); !refused.empty()) {
        for (const std::string& variable : refused) {
            std::fprintf(errors,
                         "corvane: %s is not an http or https address of a host (with an "
                         "optional port and path)\n",
                         variable.c_str());
        }
        return exitUsage;
    }
    double timeScale = 1.0;
    if (const char* text = std::getenv(timeScaleVariable)) {
        const std::optional<double> scale = parseTimeScale(text);
        if (!scale) {
            std::fprintf(errors, "corvane: %s is not a number from 1 to 10000\n",
                         timeScaleVariable);
            return exitUsage;
        }
        timeScale = *scale;
    }
    if (auto problem = documentProblem(absolute(line.document))) {
        std::fprintf(errors, "corvane: %s\n", problem->c_str());
        return exitNoRun;
    }
    PlistPreferenceStore realPrefs(defaultPreferencesPath());
    if (line.mode == Mode::run) {
        // Blocked before any thread starts (the output writers too), so every thread
        // inherits the mask; the server gets its own signals back (it is spawned with an
        // empty mask).
        const sigset_t signals = quitSignals();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // Writes to a closed standard output must not end Corvane with the server running.
        ::signal(SIGPIPE, SIG_IGN);
    }
    // Declared before the session, so they take its last words; flushed after it has gone.
    OutputQueue outQueue(::fileno(out));
    OutputQueue errorQueue(::fileno(errors));
    const auto lastFlush = [&] {
        // A reader that has stopped reading must not keep Corvane from ending.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        outQueue.flushUntil(deadline);
        errorQueue.flushUntil(deadline);
    };
    int status = exitOk;
    if (line.mode == Mode::printConfig) {
        {
            ReadOnlyPreferences prefs(realPrefs);
            Session session(line, outQueue, errorQueue, prefs, 1.0);
            status = session.printConfig();
        }
        lastFlush();
        return status;
    }

    {
        CommandLinePreferences prefs(realPrefs, line.stopTimeout);
        Session session(line, outQueue, errorQueue, prefs, timeScale);
        status = session.run();
    }
    lastFlush();
    return status;
}

}  // namespace corvane::headless
