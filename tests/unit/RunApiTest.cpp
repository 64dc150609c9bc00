// The run API over a scripted server in virtual time: what each command answers in each
// phase of a run, a player who left the table refused, notices told on the main thread
// only, and console sinks given the console text and the sent lines with their sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Gate.h"
#include "LaunchParts.h"
#include "ScriptedServer.h"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Code = CommandResult::Code;

const CommandSource terminal{CommandSource::Kind::terminal, {}};

class RunApiTest : public ::testing::Test, public test::LaunchParts {
  protected:
    RunApiTest() {
        set("enableServMess", "0");
        set("leadMessEnabled", "0");
        controls.setText(outlet::availableMapList, "dm/mohdm1 obj/mp_palermo_obj");
        makeMainFolder();
        makeServerFile();
        launch.makeServerProcess = [this](const ChildSpec&, ChildProcess::PostToMain) {
            return server;
        };
        server->statusAnswer = [](int) {
            return test::ScriptedServer::statusText(
                "dm/mohdm1", {{1, 9, "Alice", "10.0.0.5"}, {2, 3, "Bob", "10.0.0.6"}});
        };
    }
    ~RunApiTest() override {
        // Whatever the run waits at goes on; the controller ends the run and its threads.
        signOn.open();
        ticking.open();
    }
    template <typename F>
    bool eventually(F done) {
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // Brings a run to the phase and holds it there: the launch's sign-on waits (starting),
    // the loop waits after the first poll (running, quitting), the fold-back of a ban
    // waits for the main thread (shutting down), the relaunch waits for the main thread
    // (waiting to restart).
    void bringTo(RunPhase phase) {
        if (phase == RunPhase::idle) return;
        if (phase == RunPhase::starting) {
            set("showInCorvaneServerList", "1");
            set("isOnlineServer", "1");
            launch.corvaneServerSignOn = [this] { signOn.pass(); };
            ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
            ASSERT_TRUE(signOn.reached());
            ASSERT_EQ(run.phase(), RunPhase::starting);
            return;
        }
        server->quitsIgnored = phase == RunPhase::quitting ? 1000000 : 0;
        server->onTick = [this, held = std::make_shared<std::atomic<bool>>(false)](double now) {
            if (now >= 35 && !held->exchange(true)) ticking.pass();
        };
        ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
        ASSERT_TRUE(ticking.reached());
        ASSERT_EQ(run.phase(), RunPhase::running);
        ASSERT_EQ(run.players().size(), 2u);
        bob = PlayerId::of(run.players()[1]);
        ASSERT_THAT(bob.name, ::testing::StartsWith("Bob"));
        if (phase == RunPhase::running) return;
        if (phase == RunPhase::quitting) {
            ASSERT_TRUE(run.quit({}));
            ASSERT_EQ(run.phase(), RunPhase::quitting);
            return;
        }
        if (phase == RunPhase::shuttingDown) {
            launch.getBanlistFromBanlistString = [] {};
            ASSERT_TRUE(run.ban(bob, {}));
            ASSERT_TRUE(run.quit({}));
        } else {
            ASSERT_TRUE(run.restart({}));
        }
        ticking.open();
        ASSERT_TRUE(eventually([&] { return run.phase() == phase; }));
        // Between two runs the last one has ended too: its phase is set just before it stops
        // counting as in progress.
        if (phase == RunPhase::waitingToRestart) {
            ASSERT_TRUE(eventually([&] { return !launch.runInProgress(); }));
        }
    }

    LocalRun& run = launch.run();
    std::shared_ptr<test::ScriptedServer> server = std::make_shared<test::ScriptedServer>(clock);
    test::Gate signOn, ticking;
    // As the table lists him once the first poll has answered.
    PlayerId bob{"  2", "Bob", "10.0.0.6"};
};

// The commands, each as a test issues it.
struct Command {
    const char* name;
    std::function<CommandResult(RunApi&, const PlayerId&)> issue;
};

const Command commands[] = {
    {"launch",
     [](RunApi& r, const PlayerId&) { return r.launch(RunApi::LaunchMode::attended, {}); }},
    {"say", [](RunApi& r, const PlayerId&) { return r.say("hello", {}); }},
    {"raw", [](RunApi& r, const PlayerId&) { return r.raw("status", {}); }},
    {"kick", [](RunApi& r, const PlayerId& bob) { return r.kick(bob, {}); }},
    {"ban", [](RunApi& r, const PlayerId& bob) { return r.ban(bob, {}); }},
    {"map", [](RunApi& r, const PlayerId&) { return r.changeMap("obj/mp_palermo_obj", {}); }},
    {"bots", [](RunApi& r, const PlayerId&) { return r.setBots(2, {}); }},
    {"quit", [](RunApi& r, const PlayerId&) { return r.quit({}); }},
    {"restart", [](RunApi& r, const PlayerId&) { return r.restart({}); }},
    {"cancelRestart", [](RunApi& r, const PlayerId&) { return r.cancelRestart({}); }},
    {"stopNow", [](RunApi& r, const PlayerId&) { return r.stopNow({}); }},
};

constexpr RunPhase phases[] = {RunPhase::idle,         RunPhase::starting,
                               RunPhase::running,      RunPhase::quitting,
                               RunPhase::shuttingDown, RunPhase::waitingToRestart};

// What each command answers in each phase, in the order of `phases`.
const std::map<std::string, std::vector<Code>> answers = {
    {"launch",
     {Code::ok, Code::wrongPhase, Code::wrongPhase, Code::wrongPhase, Code::wrongPhase, Code::ok}},
    {"say", {Code::noRun, Code::ok, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    {"raw", {Code::noRun, Code::ok, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    {"kick", {Code::noRun, Code::wrongPhase, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    {"ban", {Code::noRun, Code::wrongPhase, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    {"map", {Code::noRun, Code::wrongPhase, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    {"bots", {Code::noRun, Code::wrongPhase, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
    // Quit in every phase of a run ends it: a server starting gets "quit" once it runs, and
    // no relaunch follows one going down or between two runs.
    {"quit", {Code::noRun, Code::ok, Code::ok, Code::ok, Code::ok, Code::ok}},
    {"restart",
     {Code::noRun, Code::wrongPhase, Code::ok, Code::wrongPhase, Code::wrongPhase, Code::noRun}},
    // Nothing pending but between two runs, where the relaunch is called off.
    {"cancelRestart",
     {Code::noRun, Code::wrongPhase, Code::wrongPhase, Code::wrongPhase, Code::wrongPhase,
      Code::ok}},
    {"stopNow", {Code::noRun, Code::ok, Code::ok, Code::ok, Code::wrongPhase, Code::noRun}},
};

struct PhaseCase {
    RunPhase phase;
    std::size_t column;
    const Command* command;
};

void PrintTo(const PhaseCase& c, std::ostream* os) {
    *os << runPhaseName(c.phase) << " " << c.command->name;
}

std::vector<PhaseCase> everyCommandInEveryPhase() {
    std::vector<PhaseCase> cases;
    for (std::size_t p = 0; p < std::size(phases); ++p) {
        for (const Command& c : commands) cases.push_back({phases[p], p, &c});
    }
    return cases;
}

class CommandInPhase : public RunApiTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(CommandInPhase, AnswersAsItsPhaseAllows) {
    const PhaseCase& c = GetParam();
    bringTo(c.phase);
    if (HasFatalFailure()) return;
    // What the way to the phase sent has reached the server.
    ASSERT_TRUE(eventually([&] { return launch.console().pendingJobs() == 0; }));
    const std::size_t linesBefore = server->lines().size();
    const CommandResult result = c.command->issue(run, bob);
    const Code expected = answers.at(c.command->name)[c.column];
    EXPECT_EQ(result.code, expected) << result.message;
    if (expected == Code::ok) {
        EXPECT_TRUE(result.message.empty());
    } else {
        // A refusal says why and changed nothing the server could see.
        EXPECT_FALSE(result.message.empty());
        EXPECT_TRUE(eventually([&] { return launch.console().pendingJobs() == 0; }));
        EXPECT_EQ(server->lines().size(), linesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandInPhase, ::testing::ValuesIn(everyCommandInEveryPhase()),
                         [](const auto& info) {
                             std::string name(runPhaseName(info.param.phase));
                             std::erase(name, ' ');
                             return name + "_" + info.param.command->name;
                         });

TEST_F(RunApiTest, APlayerTheTableNoLongerHoldsIsRefusedAndTheOneItHoldsIsKicked) {
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    // The slot alone names someone else by now; so do the name or the address alone.
    for (const PlayerId& stale :
         {PlayerId{bob.slot, bob.name, "10.0.0.7"}, PlayerId{bob.slot, "Carol", bob.address},
          PlayerId{"  3", bob.name, bob.address}}) {
        EXPECT_EQ(run.kick(stale, terminal).code, Code::stalePlayer);
        EXPECT_EQ(run.ban(stale, terminal).code, Code::stalePlayer);
    }
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
    EXPECT_TRUE(run.kick(bob, terminal));
    ASSERT_TRUE(eventually([&] { return launch.console().pendingJobs() == 0; }));
    const auto kicks = server->linesStarting("clientkick");
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0].text, "clientkick 2");
}

TEST_F(RunApiTest, RefusalsOfValuesChangeNothing) {
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(run.changeMap("dm/nowhere", terminal).code, Code::unknownMap);
    EXPECT_EQ(run.setBots(-1, terminal).code, Code::badValue);
    EXPECT_EQ(run.say("", terminal).code, Code::badValue);
    EXPECT_EQ(run.raw("", terminal).code, Code::badValue);
    EXPECT_EQ(launch.console().pendingJobs(), 0u);
    EXPECT_THAT(run.availableMaps(), ElementsAre("dm/mohdm1", "obj/mp_palermo_obj"));
}

TEST_F(RunApiTest, AnUnattendedLaunchRefusesWhatAnAttendedOneWouldHaveAskedAbout) {
    set("maxPlayersLabel", "8");
    controls.setText(outlet::botsLabel, "8");
    const CommandResult unattended = run.launch(RunApi::LaunchMode::unattended, {});
    EXPECT_EQ(unattended.code, Code::refused);
    EXPECT_EQ(unattended.launch, CommandResult::Launch::botsFillServer);
    EXPECT_EQ(run.phase(), RunPhase::idle);
    EXPECT_TRUE(platform.alerts().empty());  // it never asks

    controls.setEnabled(outlet::launchButton, false);  // the folder check found no server
    EXPECT_EQ(run.launch(RunApi::LaunchMode::attended, {}).launch,
              CommandResult::Launch::folderNotReady);
    controls.setEnabled(outlet::launchButton, true);
    processes.setNames({"mohaab_server"});
    EXPECT_EQ(run.launch(RunApi::LaunchMode::attended, {}).launch,
              CommandResult::Launch::serverRunning);
    processes.setNames({});
    EXPECT_EQ(run.phase(), RunPhase::idle);
    EXPECT_FALSE(launch.runInProgress());
    EXPECT_TRUE(platform.alerts().empty());
}

// A server still starting cannot take "quit": it is sent as soon as the server runs.
TEST_F(RunApiTest, AQuitWhileTheServerStartsIsSentOnceItRuns) {
    bringTo(RunPhase::starting);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.quit(terminal));
    EXPECT_EQ(run.phase(), RunPhase::starting);
    signOn.open();
    ASSERT_TRUE(
        platform.drainUntil([&] { return !launch.runInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(run.phase(), RunPhase::idle);
    EXPECT_THAT(server->lines(),
                Contains(::testing::Field(&test::ScriptedServer::Line::text, std::string("quit"))));
    EXPECT_TRUE(run.status().quitSent);
}

// The management window's Kick and Ban say why the run refused them: the player left while
// the ban question was open, or the server went down under the selection.
TEST_F(RunApiTest, TheWindowsKickAndBanBeepAndShowWhyTheRunRefusedThem) {
    bringTo(RunPhase::running);
    if (HasFatalFailure()) return;
    platform.drain();
    controls.setSelection(outlet::playerTable, {1});  // Bob
    platform.whileAlertShows = [this](const AlertRequest&) {
        launch.session().setPlayerArray({run.players()[0]});
    };
    platform.answerAlerts({"OK"});
    const int beeps = platform.beeps();
    const std::string bans = controls.text(outlet::bannedListString);
    launch.actions().manBanPlayer();
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.beeps(), beeps + 2);  // the question's, and the refusal's
    EXPECT_EQ(controls.text(outlet::manServerStatus), "the table no longer holds " + bob.name);
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::red);
    EXPECT_EQ(controls.text(outlet::bannedListString), bans);
}

TEST_F(RunApiTest, TheWindowsKickOfAServerGoneDownBeepsAndSaysSo) {
    bringTo(RunPhase::shuttingDown);
    if (HasFatalFailure()) return;
    controls.setSelection(outlet::playerTable, {0});
    const int beeps = platform.beeps();
    const std::size_t lines = server->lines().size();
    launch.actions().manKickPlayer();
    EXPECT_EQ(platform.beeps(), beeps + 1);
    EXPECT_EQ(controls.text(outlet::manServerStatus), "the server has ended");
    EXPECT_EQ(server->lines().size(), lines);
}

TEST_F(RunApiTest, NoticesAreToldOnTheMainThreadOnly) {
    set("serverName", "Friday Night");
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<RunChange> changes;
    std::vector<RunPhase> phasesSeen;
    bool offTheMainThread = false;
    run.addListener([&](RunChange change) {
        offTheMainThread |= std::this_thread::get_id() != mainThread;
        changes.push_back(change);
        if (change == RunChange::phase) phasesSeen.push_back(run.status().phase);
    });
    server->onTick = [this, held = std::make_shared<std::atomic<bool>>(false)](double now) {
        if (now >= 35 && !held->exchange(true)) ticking.pass();
    };
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::attended, {}));
    ASSERT_TRUE(ticking.reached());
    // The loop has polled and the table is there, but nothing was told on its thread.
    EXPECT_TRUE(changes.empty());
    platform.drain();
    EXPECT_THAT(changes, Contains(RunChange::players));
    EXPECT_THAT(changes, Contains(RunChange::map));
    EXPECT_THAT(changes, Contains(RunChange::status));
    EXPECT_THAT(phasesSeen, Contains(RunPhase::running));
    EXPECT_EQ(run.status().map, "dm/mohdm1");
    EXPECT_EQ(run.status().playerCount, 2);
    EXPECT_EQ(run.status().playersLine, "2 player(s) and 0 bot(s)");
    EXPECT_EQ(run.status().serverName, "Friday Night");
    EXPECT_EQ(run.status().serverMessage, "[Waiting to send first message.]");
    // The message line is part of the status: a control client hears of each new message.
    changes.clear();
    controls.setText(outlet::currentServMess, "Be nice");
    platform.drain();
    EXPECT_THAT(changes, Contains(RunChange::status));
    EXPECT_EQ(run.status().serverMessage, "Be nice");

    ASSERT_TRUE(run.quit(terminal));
    ticking.open();
    ASSERT_TRUE(
        platform.drainUntil([&] { return !launch.runInProgress(); }, std::chrono::seconds(20)));
    platform.drain();
    EXPECT_FALSE(offTheMainThread);
    ASSERT_FALSE(phasesSeen.empty());
    EXPECT_EQ(phasesSeen.back(), RunPhase::idle);
}

// A sink that keeps what it is told, from any thread.
class RecordingSink final : public ConsoleSink {
  public:
    void consoleText(std::string_view text, bool replaced) override {
        std::lock_guard lock(mutex_);
        if (replaced) text_.clear();
        text_.append(text);
    }
    void lineSent(std::string_view line, const CommandSource& source) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(source.logMark() + (source.logMark().empty() ? "" : " ") +
                        std::string(line));
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::vector<std::string> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
    std::vector<std::string> sent_;
};

TEST_F(RunApiTest, ConsoleSinksGetTheTextAndEverySentLineWithItsSource) {
    RecordingSink sink, removed;
    run.addConsoleSink(&sink);
    run.addConsoleSink(&removed);
    run.removeConsoleSink(&removed);
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(run.say("hello all", terminal));
    EXPECT_TRUE(run.raw("sv_maxclients", {CommandSource::Kind::control, "uid 1000 pid 42"}));
    launch.gotData("a line of the server\n");
    ASSERT_TRUE(eventually([&] { return launch.console().pendingJobs() == 0; }));
    EXPECT_THAT(sink.sent(), ElementsAre("[poll] status", "say hello all",
                                         "[ctl uid 1000 pid 42] sv_maxclients"));
    EXPECT_EQ(sink.text(), run.consoleText());
    EXPECT_THAT(sink.text(), ::testing::HasSubstr("a line of the server\n"));
    EXPECT_TRUE(removed.sent().empty());
    EXPECT_TRUE(removed.text().empty());
    run.removeConsoleSink(&sink);
    launch.gotData("after\n");
    EXPECT_EQ(sink.text().find("after"), std::string::npos);
}

}  // namespace
}  // namespace corvane
