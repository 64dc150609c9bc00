// Scripted runs recorded as traces on virtual time and compared line for line with the
// golden files in tests/unit/traces: every change the controls model publishes, every
// console text, every line sent to the server with where it came from, every alert. They
// hold the program's behaviour as it is, so that moving its parts around can be shown to
// change none of it.
//
// When a difference is intended, regenerate the files and read their diff before
// committing them:
//     CORVANE_TRACE_UPDATE=1 build/tests/corvane_unit_tests --gtest_filter='RunTrace*'
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>

#include "FakePlatform.h"
#include "LaunchInternals.h"
#include "ListedProcessTable.h"
#include "RunTrace.h"
#include "ScopedEnv.h"
#include "ScriptedServer.h"
#include "ServedRun.h"
#include "TempDir.h"
#include "app/AttachController.h"
#include "app/AttachTargets.h"
#include "app/LaunchController.h"
#include "control/ControlSocketPath.h"
#include "settings/SettingsTable.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Player = test::ScriptedServer::Player;

const char* kindName(CommandSource::Kind kind) {
    switch (kind) {
        case CommandSource::Kind::window:
            return "window";
        case CommandSource::Kind::terminal:
            return "terminal";
        case CommandSource::Kind::control:
            return "control";
        case CommandSource::Kind::schedule:
            return "schedule";
        case CommandSource::Kind::crashRestart:
            return "crashRestart";
        case CommandSource::Kind::supervision:
            return "supervision";
    }
    return "?";
}

std::string sourceName(const CommandSource& source) {
    std::string name = kindName(source.kind);
    if (!source.detail.empty()) name += ":" + source.detail;
    return name;
}

void expectGolden(const std::string& name, const std::string& trace) {
    test::expectGolden(CORVANE_TRACE_DIR, name, trace);
}

// Records what the run tells its console sinks.
class TracedSink final : public ConsoleSink {
  public:
    explicit TracedSink(test::Trace& trace) : trace_(trace) {}
    void consoleText(std::string_view text, bool replaced) override {
        trace_.add(std::string(replaced ? "console= \"" : "console+ \"") +
                   test::traceEscaped(text) + "\"");
    }
    void lineSent(std::string_view line, const CommandSource& source) override {
        trace_.add("sent [" + sourceName(source) + "] " + test::traceEscaped(line));
    }

  private:
    test::Trace& trace_;
};

// The program's own run over scripted server processes, one per launch, on lockstep
// virtual time. The test's thread is the main thread.
class RunTrace : public ::testing::Test {
  protected:
    RunTrace() {
        settings.applyDefaults();
        controls.setText(outlet::gameFolder, dir.path());
        controls.setText(outlet::availableMapList, "dm/mohdm1 dm/mohdm2 obj/obj_team2");
        ::mkdir(dir.file("main").c_str(), 0755);
        test::writeFile(dir.file("mohaab_server"), "");
        ::chmod(dir.file("mohaab_server").c_str(), 0755);
        launch.makeServerProcess = [this](const ChildSpec&, ChildProcess::PostToMain) {
            auto server = std::make_shared<test::ScriptedServer>(clock);
            const int index = int(servers.size());
            server->statusAnswer = [this, index](int n) {
                return test::ScriptedServer::statusText("dm/mohdm1", listing(index, n));
            };
            server->endAfter = index < int(endsAfter.size()) ? endsAfter[index] : 1e9;
            server->onTick = [this](double) { actDue(); };
            servers.push_back(server);
            trace.add("server " + std::to_string(index) + " started");
            return server;
        };
        platform.whileAlertShows = [this](const AlertRequest& alert) {
            trace.add("alert \"" + test::traceEscaped(alert.title) + "\"");
        };
    }
    ~RunTrace() override {
        if (sinkAdded_) launch.run().removeConsoleSink(&sink);
        if (listener_) controls.removeListener(listener_);
    }

    void set(std::string_view key, std::string_view value) {
        settings.setFromText(*findSetting(key), value);
    }

    // From here on, everything the model publishes and the run tells is traced.
    void startTrace() {
        listener_ = controls.addListener([this](Outlet o, Aspect aspect) {
            // The console's text is traced as the run tells its sinks, chunk by chunk.
            if (o == outlet::theText) return;
            trace.add(test::describeChange(o, aspect, controls.state(o)));
        });
        launch.run().addConsoleSink(&sink);
        sinkAdded_ = true;
    }

    // An action of the administrator's on the main thread, at the first tick of the loop
    // at or after the given virtual time; the loop waits for it and for its lines.
    void at(double seconds, std::string what, std::function<void()> fn) {
        std::lock_guard lock(actionsMutex_);
        actions_.push_back({seconds, std::move(what), std::move(fn)});
    }

    // The main thread's part: runs what is posted to it until done (real time, bounded).
    bool until(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (platform.postedCount() > 0) {
                clock.setMainBusy(true);
                platform.drain();
                clock.setMainBusy(false);
            } else if (done()) {
                return true;
            } else {
                std::this_thread::sleep_for(20us);
            }
        }
        return false;
    }
    // Something of the test's on the main thread, at the present instant.
    void act(const std::string& what, const std::function<void()>& fn) {
        clock.setMainBusy(true);
        trace.add("action " + what);
        fn();
        clock.setMainBusy(false);
    }
    bool idle() { return launch.run().phase() == RunPhase::idle && !launch.runInProgress(); }

    // Selects the table's row of that player, as the administrator clicks it.
    void select(const std::string& name) {
        const auto rows = controls.rows(outlet::playerTable);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].size() > 1 && rows[i][1].starts_with(name)) {
                controls.setSelection(outlet::playerTable, {int(i)}, Origin::user);
                launch.playerSelectionChanged();
                return;
            }
        }
        ADD_FAILURE() << "no row of " << name;
    }

    // The players the n-th listing of the server launched index-th holds.
    std::function<std::vector<Player>(int index, int n)> listing = [](int, int) {
        return std::vector<Player>{{1, 9, "Alice", "10.0.0.5"}, {2, 4, "Bob", "10.0.0.6"}};
    };
    std::vector<double> endsAfter;  // by launch; the others run until told to quit

    test::TempDir dir;
    test::FakePlatform platform;
    Controls controls;  // publishing at once, on the writer's thread: every write is seen
    test::LockstepClock clock{platform};
    test::Trace trace{clock};
    ServerSettings settings{controls};
    MainController main{controls, platform};
    test::ListedProcessTable processes;
    LaunchController launch{controls, platform, clock, settings, main, processes};
    TracedSink sink{trace};
    std::vector<std::shared_ptr<test::ScriptedServer>> servers;

  private:
    struct Action {
        double at;
        std::string what;
        std::function<void()> fn;
    };
    // On the loop's thread, at each tick: the actions that are due, one by one, each on
    // the main thread while the loop waits.
    void actDue() {
        for (;;) {
            Action next;
            {
                std::lock_guard lock(actionsMutex_);
                auto due = std::find_if(actions_.begin(), actions_.end(),
                                        [&](const Action& a) { return a.at <= clock.seconds(); });
                if (due == actions_.end()) return;
                next = std::move(*due);
                actions_.erase(due);
            }
            std::promise<void> done;
            platform.postToMain([&] {
                trace.add("action " + next.what);
                next.fn();
                done.set_value();
            });
            if (done.get_future().wait_for(20s) != std::future_status::ready) {
                ADD_FAILURE() << "the main thread did not take " << next.what;
                return;
            }
            LaunchInternals::console(launch).waitUntilWritten();
        }
    }

    std::mutex actionsMutex_;
    std::vector<Action> actions_;
    int listener_ = 0;
    bool sinkAdded_ = false;
};

// Polls with three players, one of them banned and kicked at each; a kick, a ban (its
// question answered Ban), a map change, bots, and a quit with players on (answered OK).
TEST_F(RunTrace, PollsKickBanMapBotsAndQuit) {
    controls.setText(outlet::bannedListString, "10.0.0.9");
    listing = [](int, int n) {
        std::vector<Player> players{{1, 9, "Alice", "10.0.0.5"}};
        if (n < 3) players.push_back({2, 4, "Bob", "10.0.0.6"});
        if (n < 2) players.push_back({3, 0, "Mallory", "10.0.0.9"});
        if (n >= 4) players.push_back({4, 1, "Dave", "10.0.0.8"});
        return players;
    };
    platform.answerAlerts({"Ban", "OK"});
    at(75, "kick Bob", [this] {
        select("Bob");
        launch.actions().manKickPlayer();
    });
    at(165, "ban Dave", [this] {
        select("Dave");
        launch.actions().manBanPlayer();
    });
    at(180, "map obj/obj_team2", [this] {
        controls.setInteger(outlet::mapSelector, 2, Origin::user);
        launch.actions().changeMap();
    });
    at(200, "bots 4", [this] {
        controls.setText(outlet::manSetBotsLabel, "4", Origin::user);
        launch.actions().changeBotsAmount();
    });
    at(215, "typed say", [this] {
        controls.setText(outlet::rconCommandText, "hello all", Origin::user);
        launch.actions().rconCommand();
    });
    at(260, "quit", [this] { launch.actions().quitGame(); });
    startTrace();
    act("launch", [this] { launch.launchGame(); });
    ASSERT_TRUE(until([this] { return idle(); })) << trace.text();
    expectGolden("polls-kick-ban-map-bots-quit", trace.text());
}

// The server crashes 20 s after its start and is launched again after the back-off; the
// relaunch is quit.
TEST_F(RunTrace, CrashRestarted) {
    set("restartOnCrash", "1");
    endsAfter = {20};
    at(90, "quit", [this] { launch.run().quit({}); });
    startTrace();
    act("launch", [this] { launch.launchGame(); });
    ASSERT_TRUE(until([this] { return servers.size() == 2 && idle(); }));
    expectGolden("crash-restarted", trace.text());
}

// With crash restarts off, the server's own end is reported and nothing follows.
TEST_F(RunTrace, CrashNotRestarted) {
    set("restartOnCrash", "0");
    endsAfter = {45};
    startTrace();
    act("launch", [this] { launch.launchGame(); });
    ASSERT_TRUE(until([this] { return idle(); }));
    EXPECT_EQ(servers.size(), 1u);
    expectGolden("crash-not-restarted", trace.text());
}

// A restart asked for from the window: the minute's warning, the quit, the relaunch,
// which is quit in turn.
TEST_F(RunTrace, RequestedRestart) {
    at(40, "restart", [this] { launch.actions().restartServer(); });
    at(160, "quit", [this] { launch.run().quit({}); });
    startTrace();
    act("launch", [this] { launch.launchGame(); });
    ASSERT_TRUE(until([this] { return servers.size() == 2 && idle(); }));
    expectGolden("requested-restart", trace.text());
}

// The management window attached to a run served over its control socket, and detached:
// what the window shows of it, a kick through it, and the window as it was afterwards.
// The run's connection is real, so the steps wait for each other and carry no time.
TEST(RunTraceAttach, AttachAndDetach) {
    test::TempDir runtime;
    test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    const std::string folder = controlFolder();
    ASSERT_FALSE(prepareControlFolder(folder, ::getuid(), true));
    test::TempDir documents;
    const std::string document = documents.file("weekend.corvane");
    test::ServedRun served(socketPathIn(folder, "weekend"), "weekend", document);
    served.onMain([](test::FakeRun& run) {
        run.runStatus.phase = RunPhase::running;
        run.runStatus.map = "dm/mohdm2";
        run.runStatus.playerCount = 2;
        run.runStatus.listing = RunStatus::Listing::listed;
        run.runNotices = {"The server is running.", "The server is running."};
        run.runStatus.serverName = "Weekend war";
        run.table = {{"1", "50", "9", "Alice", "10.0.0.5"}, {"2", "50", "4", "Bob", "10.0.0.6"}};
        run.console = "the run's console\n";
        run.maps = {"dm/mohdm1", "dm/mohdm2"};
    });

    test::FakePlatform platform;
    Controls controls;
    test::LockstepClock clock{platform};
    test::Trace trace{clock};
    ServerSettings settings{controls};
    settings.applyDefaults();
    controls.setText(outlet::theText, "this program's console\n");
    AttachController attach(controls, platform, [] { return false; });
    // What attach, detach and a command write on the main thread is traced in order. What
    // the connection's thread brings comes as notices that coalesce by the thread's timing,
    // so for those only the window as it settled is traced: each outlet and aspect they
    // wrote, by name, as it stands once the step is done.
    // Writes off the main thread (the console text, from the connection's thread) settle too.
    std::atomic<bool> settling{false};
    std::mutex touchedMutex;
    std::map<std::pair<std::string, Aspect>, Outlet> touched;
    const int listener = controls.addListener([&](Outlet o, Aspect aspect) {
        if (settling || !clock.onMainThread()) {
            std::lock_guard lock(touchedMutex);
            touched.emplace(std::pair(std::string(o), aspect), o);
        } else {
            trace.addUntimed(test::describeChange(o, aspect, controls.state(o)));
        }
    });
    auto until = [&](const std::function<bool()>& done) {
        settling = true;
        const bool ok = platform.drainUntil(done, std::chrono::milliseconds(20000));
        settling = false;
        std::map<std::pair<std::string, Aspect>, Outlet> settled;
        {
            std::lock_guard lock(touchedMutex);
            settled.swap(touched);
        }
        for (const auto& [key, o] : settled)
            trace.addUntimed("settled " + test::describeChange(o, key.second, controls.state(o)));
        return ok;
    };
    auto step = [&](const std::string& what) { trace.addUntimed("action " + what); };

    step("attach");
    ASSERT_TRUE(attach.attach(attachTarget(attachPlaceOf(""), "weekend", SshOptions{})));
    ASSERT_TRUE(until([&] {
        return controls.rows(outlet::playerTable).size() == 2 &&
               controls.text(outlet::manCurrentMap) == "dm/mohdm2";
    })) << trace.text();

    step("the run's console grows");
    served.onMain([](test::FakeRun& run) { run.appendConsole("more of it\n"); });
    // Once the model has told its listener, which the connection's thread does after the write.
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(touchedMutex);
        return touched.contains({std::string(outlet::theText), Aspect::text});
    })) << trace.text();

    step("kick Bob");
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    attach.selectionChanged();
    ASSERT_TRUE(attach.actions());
    attach.actions()->manKickPlayer();
    bool kicked = false;
    ASSERT_TRUE(until([&] {
        served.onMain([&](test::FakeRun& run) { kicked = !run.calls.empty(); });
        return kicked;
    }));
    served.onMain([&](test::FakeRun& run) {
        trace.addUntimed("run got " + run.calls[0].command + " " + run.calls[0].argument);
    });

    step("detach");
    attach.detach();
    ASSERT_TRUE(until([] { return true; }));
    controls.removeListener(listener);
    // The window names this machine as the network does: the trace names it in general.
    std::string text = trace.text();
    const std::string machine = thisMachine();
    for (std::size_t at = text.find(machine); at != std::string::npos;
         at = text.find(machine, at)) {
        text.replace(at, machine.size(), "THIS-MACHINE");
    }
    expectGolden("attach-detach", text);
}

}  // namespace
}  // namespace corvane
