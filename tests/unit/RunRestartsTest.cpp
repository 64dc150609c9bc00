// The restarts wired into the program's own run: how a run's end is told apart, and crash
// restarts, the storm guard and a requested restart over a scripted server in virtual time.
#include "app/RunRestarts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include "LaunchParts.h"
#include "ScriptedServer.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ServerEnd, ACrashIsAServerThatEndedWithoutQuit) {
    struct Case {
        const char* what;
        RunEndFacts facts;
        ServerEnd::Kind kind;
    };
    const Case cases[] = {
        {"killed by a signal", {false, "", false, false, SIGSEGV}, ServerEnd::Kind::crashed},
        {"an exit of its own", {false, "", false, false, 3 << 8}, ServerEnd::Kind::crashed},
        {"after quit", {false, "", false, true, 0}, ServerEnd::Kind::afterQuit},
        {"a signal after quit", {false, "", false, true, SIGKILL}, ServerEnd::Kind::afterQuit},
        {"stopped after the grace", {false, "", true, true, SIGTERM}, ServerEnd::Kind::forcedStop},
        {"never executed",
         {false, "exec format error", false, false, {}},
         ServerEnd::Kind::notExecuted},
        {"taken by the program's end",
         {true, "", false, false, SIGTERM},
         ServerEnd::Kind::afterQuit},
    };
    for (const Case& c : cases) {
        const ServerEnd end = serverEndOf(c.facts);
        EXPECT_EQ(end.kind, c.kind) << c.what;
        if (c.kind == ServerEnd::Kind::crashed) {
            EXPECT_EQ(end.waitStatus, *c.facts.waitStatus);
        }
    }
    EXPECT_EQ(serverEndOf({false, "exec format error", false, false, {}}).reason,
              "exec format error");
}

TEST(ServerEnd, ARawQuitIsTheWordQuitFirst) {
    for (const char* quit : {"quit", "QUIT", "  Quit", "quit now", "quit;map dm/mohdm1"})
        EXPECT_TRUE(isQuitCommand(quit)) << quit;
    for (const char* other : {"", "qui", "quitter", "say quit", "map quit", "exec quit.cfg"})
        EXPECT_FALSE(isQuitCommand(other)) << other;
}

class RunRestartsTest : public ::testing::Test, public test::LaunchParts {
  protected:
    RunRestartsTest() {
        set("enableServMess", "0");
        set("leadMessEnabled", "0");
        set("restartOnCrash", "1");
        controls.setText(outlet::availableMapList, "dm/mohdm1");
        makeMainFolder();
        makeServerFile();  // a relaunch checks the game folder too
        // A new process for every launch, as the real one is.
        launch.makeServerProcess = [this](const ChildSpec&, ChildProcess::PostToMain) {
            auto server = std::make_shared<test::ScriptedServer>(clock);
            server->endAfter = endAfter;
            server->quitsIgnored = quitsIgnored;
            server->statusAnswer = [](int) {
                return test::ScriptedServer::statusText("dm/mohdm1", {{1, 9, "Alice", "10.0.0.5"}});
            };
            servers.push_back(server);
            launchedAt.push_back(clock.now());
            return server;
        };
    }
    // The main thread's part while the run goes on by itself.
    bool until(const std::function<bool()>& done) { return platform.drainUntil(done, 20s); }

    LocalRun& run = launch.run();
    double endAfter = 1e9;
    int quitsIgnored = 0;
    std::vector<std::shared_ptr<test::ScriptedServer>> servers;
    std::vector<TimePoint> launchedAt;
};

TEST_F(RunRestartsTest, SixQuickCrashesAreRestartedFiveTimesThenLeftStoppedInRed) {
    endAfter = 20;  // each run ends by itself 20 s after its start
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(until([&] { return run.status().restartsGaveUp && run.phase() == RunPhase::idle; }))
        << controls.text(outlet::statusMessage);
    EXPECT_EQ(servers.size(), 6u);
    EXPECT_EQ(run.status().restartCount, 5);
    EXPECT_EQ(run.status().crashesCounted, 6);
    EXPECT_EQ(run.status().failedRestartsCounted, 0);
    const std::string given = "The server crashed 6 times in 10 minutes: not restarted.";
    EXPECT_EQ(controls.text(outlet::statusMessage), given);
    EXPECT_EQ(controls.colour(outlet::statusMessage), TextColour::red);
    EXPECT_EQ(controls.text(outlet::manServerStatus), given);
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::red);
    EXPECT_EQ(controls.text(outlet::manRestartCount), "Restarts since the launch: 5");
    EXPECT_TRUE(platform.alerts().empty());  // nothing asked, unattended
    const std::string console = controls.text(outlet::theText);
    EXPECT_THAT(console, HasSubstr(given));
    // Each run lasted as long as the one before; the wait after it was 5, 10, 20, 40 and
    // 60 s of the run's clock, so the launches grow apart by the differences.
    ASSERT_EQ(launchedAt.size(), 6u);
    const double grows[] = {5, 10, 20, 20};
    for (std::size_t i = 0; i < std::size(grows); ++i) {
        const double before = (launchedAt[i + 1] - launchedAt[i]).count();
        const double after = (launchedAt[i + 2] - launchedAt[i + 1]).count();
        EXPECT_NEAR(after - before, grows[i], 1.0) << i;
    }
    EXPECT_FALSE(controls.enabled(outlet::cancelRestartMenuItem));

    // The administrator's launch starts afresh.
    endAfter = 1e9;
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::running; }));
    EXPECT_FALSE(run.status().restartsGaveUp);
    EXPECT_EQ(run.status().crashesCounted, 0);
    EXPECT_EQ(run.status().restartCount, 0);
    EXPECT_EQ(controls.text(outlet::manRestartCount), "Restarts since the launch: 0");
    ASSERT_TRUE(run.quit({}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle; }));
}

TEST_F(RunRestartsTest, ARawQuitIsNoCrashAndARequestedRestartLaunchesAgain) {
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::running && !run.players().empty(); }));
    EXPECT_TRUE(controls.enabled(outlet::restartMenuItem));
    ASSERT_TRUE(run.restart({}));
    // Alice hears a minute's warning, then the server is quit without Quit's notice.
    ASSERT_TRUE(until([&] { return servers.size() == 2 && run.phase() == RunPhase::running; }));
    const auto said = servers[0]->linesStarting("say ");
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0].text, "say ---- The server restarts in 1 minute...");
    EXPECT_EQ(said.back().text, "say ---- The server restarts now...");
    EXPECT_TRUE(servers[0]->linesStarting("say ---- The admin is quitting").empty());
    EXPECT_EQ(run.status().restartCount, 1);

    ASSERT_TRUE(until([&] { return !run.players().empty(); }));
    ASSERT_TRUE(run.raw("quit", {}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle; }));
    EXPECT_EQ(servers.size(), 2u);
    EXPECT_EQ(controls.text(outlet::statusMessage), "The server is not running.");
}

// The launch controls come back on at every shutdown: a relaunch reads the folder itself.
TEST_F(RunRestartsTest, ARelaunchRefusesAGameFolderThatLostItsServer) {
    endAfter = 20;
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    std::filesystem::remove(dir.file("mohaab_server"));
    // Every try is refused, until the storm guard gives up.
    ASSERT_TRUE(until([&] { return run.status().restartsGaveUp && run.phase() == RunPhase::idle; }))
        << controls.text(outlet::statusMessage);
    EXPECT_THAT(controls.text(outlet::theText),
                HasSubstr("The restart failed (the game folder " + dir.path() +
                          " holds no mohaab_server): trying again in 10 s (restart 2 of 5)."));
    EXPECT_TRUE(controls.enabled(outlet::launchButton));
    EXPECT_EQ(servers.size(), 1u);
    EXPECT_EQ(run.status().restartCount, 0);
    // One crash, then five relaunches that could not start: counted apart.
    EXPECT_EQ(controls.text(outlet::statusMessage),
              "The server crashed once and could not be started again 5 times in 10 minutes: not "
              "restarted.");
}

// The administrator's launch went on with the bots filling the server ("Never mind"): so
// does every relaunch of it, without asking.
TEST_F(RunRestartsTest, BotsFillingTheServerNeverStopARelaunch) {
    set("maxPlayersLabel", "8");
    controls.setText(outlet::botsLabel, "8");
    endAfter = 20;  // the first run only: it crashes, and its relaunch stays up
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_EQ(servers.size(), 1u);
    endAfter = 1e9;
    ASSERT_TRUE(until([&] { return servers.size() == 2 && run.phase() == RunPhase::running; }))
        << controls.text(outlet::statusMessage);
    EXPECT_EQ(run.status().restartCount, 1);
    EXPECT_FALSE(run.status().restartsGaveUp);
    EXPECT_TRUE(platform.alerts().empty());
    EXPECT_THAT(controls.text(outlet::theText), Not(HasSubstr("The restart failed")));
    // The relaunch wrote the bots as the administrator's launch did.
    EXPECT_THAT(test::readFile(dir.file("main/corvanebrk.cfg")),
                HasSubstr("set bot_minplayers 8\n"));
    ASSERT_TRUE(run.quit({}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle; }));
}

// With crash restarts off, a server that ended by itself says how, in the console (and so
// in the log) and in red in the main window's status line until the next launch.
TEST_F(RunRestartsTest, ACrashThatIsNotRestartedIsReportedInRedUntilTheNextLaunch) {
    set("restartOnCrash", "0");
    endAfter = 20;
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle && !launch.runInProgress(); }));
    EXPECT_EQ(servers.size(), 1u);
    // The scripted process cannot tell how it ended: a crash all the same.
    const std::string ended = "The server ended (exit status 0).";
    EXPECT_EQ(controls.text(outlet::statusMessage), ended);
    EXPECT_EQ(controls.colour(outlet::statusMessage), TextColour::red);
    const std::string console = controls.text(outlet::theText);
    EXPECT_THAT(console, HasSubstr("\nPlease wait, server is going down...\n\n" + ended + "\n"));
    EXPECT_THAT(console, Not(HasSubstr("restarting in")));

    // Asked to quit, a server's end is no crash: the black line as before.
    endAfter = 1e9;
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    EXPECT_EQ(controls.colour(outlet::statusMessage), TextColour::black);
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::running; }));
    ASSERT_TRUE(run.quit({}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle && !launch.runInProgress(); }));
    EXPECT_EQ(controls.text(outlet::statusMessage), "The server is not running.");
    EXPECT_EQ(controls.colour(outlet::statusMessage), TextColour::black);
    EXPECT_THAT(controls.text(outlet::theText), Not(HasSubstr("The server ended")));
}

// A server told to quit with a typed "quit" is on its way out, though it has not obeyed yet:
// no restart takes it over, and none follows its end.
TEST_F(RunRestartsTest, ARestartCannotTakeOverATypedQuit) {
    quitsIgnored = 1;
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::running && !run.players().empty(); }));
    ASSERT_TRUE(run.raw("quit", {}));
    const CommandResult restart = run.restart({});
    EXPECT_EQ(restart.code, CommandResult::Code::noRun) << restart.message;
    EXPECT_EQ(restart.message, "No server is running.");
    ASSERT_TRUE(run.quit({}));
    ASSERT_TRUE(until([&] { return run.phase() == RunPhase::idle && !launch.runInProgress(); }));
    EXPECT_EQ(servers.size(), 1u);
    EXPECT_TRUE(servers[0]->linesStarting("say ---- The server restarts").empty());
}

}  // namespace
}  // namespace corvane
