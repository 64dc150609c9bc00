#include "frontends/headless/HeadlessRun.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "common/Text.h"
#include "common/WebAddresses.h"
#include "document/DocumentFile.h"
#include "document/KeptBans.h"
#include "frontends/headless/DocumentBans.h"
#include "frontends/headless/HeadlessCommands.h"
#include "frontends/headless/HeadlessPlatform.h"
#include "frontends/headless/MainLoop.h"
#include "maps/GameTypes.h"
#include "server/ServerConfig.h"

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

// Signals wait in one thread; the run hears of them on its main loop.
sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void writeAll(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

class Session {
  public:
    Session(const CommandLine& line, OutputQueue& out, OutputQueue& errors, PreferenceStore& prefs)
        : line_(line),
          out_(out),
          platform_(*loop_, errors),
          app_(platform_, clock_, prefs),
          shell_(app_) {}

    int printConfig();
    int run();

  private:
    void startUp();
    void followTheWindows();
    void handleLine(const std::string& line);
    void requestQuit(const char* why);
    void printPlayers();
    bool selectPlayerRow(int row);
    void watchSignals();

    const CommandLine& line_;
    OutputQueue& out_;
    // Shared with the threads that post to it, which may outlive the session by a moment.
    std::shared_ptr<MainLoop> loop_ = std::make_shared<MainLoop>();
    HeadlessPlatform platform_;
    RealClock clock_;
    CorvaneApp app_;
    AppShell shell_;
    std::atomic<bool> quitRequested_{false};
};

void Session::startUp() {
    app_.docController().documents().applicationOpenFile(absolute(line_.document));
    StartUpOptions options;
    options.runUpdateCheck = false;
    options.gameFolder = line_.gameFolder;
    shell_.applicationDidFinishLaunching(options);
    // Start-up posted its window work; let it land before anything reads the controls.
    loop_->runPending();
    app_.controls().flushEvents();
}

int Session::printConfig() {
    startUp();
    // The launch's own steps that shape the file, then the function that builds it.
    app_.mainController().checkServMessNow();
    app_.launchController().checkBotsValue();
    loop_->runPending();
    out_.push(buildServerConfig(app_.settings(), serverConfigInputs(app_.controls())));
    return exitOk;
}

void Session::followTheWindows() {
    Controls& c = app_.controls();
    // Into the queue: the run never waits for whoever reads our standard output.
    c.setTextTap(outlet::theText, [this](std::string_view text, bool) { out_.push(text); });
    c.setTextTap(outlet::statusMessage, [this](std::string_view text, bool) {
        platform_.report("status: " + std::string(text));
    });
    c.setTextTap(outlet::manServerStatus, [this](std::string_view text, bool) {
        platform_.report("server: " + std::string(text));
    });
    c.setTextTap(outlet::noOfPlayers, [this](std::string_view text, bool) {
        platform_.report("players: " + std::string(text));
    });
}

void Session::requestQuit(const char* why) {
    if (quitRequested_) {
        // The administrator (or the service manager) will not wait any longer.
        platform_.report(std::string(why) + " again: stopping the server now");
        app_.launchController().endQuitGrace();
        return;
    }
    quitRequested_ = true;
    platform_.report(std::string(why) + ": shutting the server down");
    // Without the players-connected question: the command or signal is the confirmation.
    // A server still starting cannot take "quit" yet; it is asked again once it runs.
    app_.launchController().quitGame(false);
}

void Session::printPlayers() {
    const auto rows = app_.controls().rows(outlet::playerTable);
    if (rows.empty()) {
        platform_.report("no players in the last listing");
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        platform_.report(std::to_string(i + 1) + ": " + join(rows[i], " | "));
    }
}

bool Session::selectPlayerRow(int row) {
    const auto rows = app_.controls().rows(outlet::playerTable);
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) {
        platform_.report("there is no row " + std::to_string(row) + " (see !players)");
        return false;
    }
    app_.controls().setSelection(outlet::playerTable, {row - 1}, Origin::user);
    return true;
}

void Session::handleLine(const std::string& text) {
    Controls& c = app_.controls();
    LaunchController& launch = app_.launchController();
    const HeadlessCommand command = parseHeadlessCommand(text);
    const bool running = launch.runInProgress();
    switch (command.kind) {
        case CommandKind::invalid:
            platform_.report(command.error);
            return;
        case CommandKind::help:
            platform_.report(headlessCommandHelp());
            return;
        case CommandKind::players:
            printPlayers();
            return;
        default:
            break;
    }
    if (!running) {
        platform_.report("no server is running");
        return;
    }
    switch (command.kind) {
        case CommandKind::console:
            c.setText(outlet::rconCommandText, command.text, Origin::user);
            launch.rconCommand();
            break;
        case CommandKind::kick:
            if (selectPlayerRow(command.row)) launch.manKickPlayer();
            break;
        case CommandKind::ban:
            if (selectPlayerRow(command.row)) launch.manBanPlayer();
            break;
        case CommandKind::map: {
            const auto items = c.items(outlet::mapSelector);
            std::size_t index = 0;
            for (std::size_t i = 1; i < items.size() && index == 0; ++i) {
                if (items[i] == command.text) index = i;
            }
            if (index == 0) {
                platform_.report("the map " + command.text + " is not among the available maps");
                break;
            }
            c.update(outlet::mapSelector,
                     [&](ControlState& s) {
                         s.integer = static_cast<int>(index);
                         s.text = command.text;
                     },
                     {});
            launch.changeMapButtonControl();
            launch.changeMap();
            break;
        }
        case CommandKind::bots:
            c.setText(outlet::manSetBotsLabel, command.text, Origin::user);
            launch.changeBotsAmount();
            break;
        case CommandKind::quit:
            requestQuit("!quit");
            break;
        default:
            break;
    }
}

void Session::watchSignals() {
    std::thread([this, loop = loop_] {
        const sigset_t signals = quitSignals();
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            const char* name =
                signal == SIGINT ? "SIGINT" : (signal == SIGHUP ? "SIGHUP" : "SIGTERM");
            loop->post([this, name] { requestQuit(name); });
        }
    }).detach();
}

int Session::run() {
    followTheWindows();
    LaunchController& launch = app_.launchController();
    if (line_.stopTimeout) {
        launch.serverStopTimeout = [seconds = *line_.stopTimeout] { return seconds; };
    }
    // Told by the run itself, so nothing has to poll it while the server is idle.
    launch.serverFoundRunning = [this, loop = loop_] {
        loop->post([this] {
            if (quitRequested_) app_.launchController().quitGame(false);
        });
    };
    launch.runEnded = [loop = loop_] { loop->post([loop] { loop->quit(); }); };
    startUp();
    if (!launch.runInProgress()) {
        // The launch controls are the gate, as in the window: a folder that is not ready
        // leaves them disabled.
        if (!app_.controls().enabled(outlet::launchButton)) {
            platform_.report("corvane: the game folder " +
                             app_.controls().text(outlet::gameFolder) +
                             " is not ready; nothing was launched");
            return exitNoRun;
        }
        launch.launchGameInit();
    }
    if (!launch.runInProgress()) {
        platform_.report("corvane: the server could not be launched");
        loop_->runPending();
        return exitNoRun;
    }

    watchSignals();
    // Commands from standard input, one line each. End of input leaves the server running.
    std::thread([this, loop = loop_] {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
                std::string line = pending.substr(0, at);
                pending.erase(0, at + 1);
                loop->post([this, line = std::move(line)] { handleLine(line); });
            }
        }
    }).detach();

    // The run ends with the shutdown sequence, whose end (runEnded) ends the loop.
    loop_->run();
    loop_->runPending();

    int status = exitOk;
    if (const std::string why = launch.session().startFailure(); !why.empty()) {
        // It never ran, so this is no server that ended by itself.
        platform_.report("corvane: " + why);
        status = exitNoRun;
    } else if (launch.session().stoppedByCorvane) {
        status = exitServerStopped;
    } else if (!quitRequested_) {
        status = exitServerEnded;
    }
    if (launch.session().banListChanged) {
        const auto bans = app_.docController().banList().entries();
        const std::string document = absolute(line_.document);
        std::size_t dropped = 0;
        const WriteResult written = writeBanListIntoDocument(document, bans, dropped);
        if (!written) {
            platform_.report("corvane: the bans of this run could not be written to " +
                             line_.document + ": " + written.error);
            // The document stays as it was; the bans must not be lost with the run.
            const KeptBans kept = keepBans(document, bans, std::time(nullptr));
            for (const std::string& line : keptBansReport(bans, kept)) {
                platform_.report("corvane: " + line);
            }
            status = exitBansNotSaved;
        } else {
            platform_.report("the bans of this run were written to " + line_.document);
            if (dropped > 0) platform_.systemLog(unstorableCharactersLogLine(dropped, document));
        }
    }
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
            Session session(line, outQueue, errorQueue, prefs);
            status = session.printConfig();
        }
        lastFlush();
        return status;
    }

    {
        Session session(line, outQueue, errorQueue, realPrefs);
        status = session.run();
    }
    lastFlush();
    return status;
}

}  // namespace corvane::headless
