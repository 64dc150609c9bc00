// The run API over a scripted server in virtual time: what each command answers in each
// phase of a run, a player who left the table refused, notices told on the main thread
// only, and console sinks given the console text and the sent lines with their sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Gate.h"
#include "LaunchInternals.h"
#include "LaunchParts.h"
#include "ScriptedServer.h"
#include "process/GameFolderLock.h"
#include "run/RunPresentation.h"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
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
    ASSERT_TRUE(eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
    const std::size_t linesBefore = server->lines().size();
    const CommandResult result = c.command->issue(run, bob);
    const Code expected = answers.at(c.command->name)[c.column];
    EXPECT_EQ(result.code, expected) << result.message;
    if (expected == Code::ok) {
        EXPECT_TRUE(result.message.empty());
    } else {
        // A refusal says why and changed nothing the server could see.
        EXPECT_FALSE(result.message.empty());
        EXPECT_TRUE(
            eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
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
    ASSERT_TRUE(eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
    const auto kicks = server->linesStarting("clientkick");
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0].text, "clientkick 2");
}

// The folder's lock is the run's from its launch through the wait for a relaunch, and
// free once nothing of the run is left.
TEST_F(RunApiTest, TheFolderStaysLockedThroughTheWaitForARelaunch) {
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(launch.session().lockedGameFolder(), dir.path());
    EXPECT_EQ(takeGameFolderLock(dir.path()).outcome, LockAttempt::Outcome::heldByAnother);
    ASSERT_TRUE(run.restart(terminal));
    ticking.open();
    ASSERT_TRUE(eventually([&] { return run.phase() == RunPhase::waitingToRestart; }));
    ASSERT_TRUE(eventually([&] { return !launch.runInProgress(); }));
    EXPECT_FALSE(std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
    EXPECT_EQ(takeGameFolderLock(dir.path()).outcome, LockAttempt::Outcome::heldByAnother);
    ASSERT_TRUE(run.cancelRestart(terminal));
    EXPECT_EQ(run.phase(), RunPhase::idle);
    EXPECT_EQ(launch.session().lockedGameFolder(), "");
    EXPECT_EQ(takeGameFolderLock(dir.path()).outcome, LockAttempt::Outcome::taken);
}

TEST_F(RunApiTest, RefusalsOfValuesChangeNothing) {
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(run.changeMap("dm/nowhere", terminal).code, Code::unknownMap);
    EXPECT_EQ(run.setBots(-1, terminal).code, Code::badValue);
    EXPECT_EQ(run.say("", terminal).code, Code::badValue);
    EXPECT_EQ(run.raw("", terminal).code, Code::badValue);
    EXPECT_EQ(LaunchInternals::console(launch).pendingJobs(), 0u);
    EXPECT_THAT(run.availableMaps(), ElementsAre("dm/mohdm1", "obj/mp_palermo_obj"));
}

// The run keeps the settings its file had to write otherwise than they are held.
TEST_F(RunApiTest, TheStatusNamesTheSettingsTheLaunchAltered) {
    EXPECT_THAT(run.status().alteredSettings, IsEmpty());
    set("serverName", "Friday\nNight");
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_THAT(run.status().alteredSettings, ElementsAre("serverName"));
}

// During a run the maps are those it was launched with, whatever the window's map pop-up
// or the maps side shows meanwhile.
TEST_F(RunApiTest, TheMapsOfARunAreThoseItWasLaunchedWith) {
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    controls.setItems(outlet::mapSelector, {"select a map...", "dm/elsewhere"});
    controls.setText(outlet::availableMapList, "dm/later");
    EXPECT_THAT(run.availableMaps(), ElementsAre("dm/mohdm1", "obj/mp_palermo_obj"));
    EXPECT_EQ(run.changeMap("dm/elsewhere", terminal).code, Code::unknownMap);
}

// A document may list any name: one whose comment would end the unquoted map command and
// run the rest as a command of its own is refused, though it is listed.
TEST_F(RunApiTest, AMapNameWithACommentMarkIsRefused) {
    controls.setText(outlet::availableMapList, "dm/mohdm1 dm/*/quit dm//x dm/a*/");
    bringTo(RunPhase::running);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* name : {"dm/*/quit", "dm//x", "dm/a*/"}) {
        const CommandResult result = run.changeMap(name, terminal);
        EXPECT_EQ(result.code, Code::badValue) << name;
        EXPECT_THAT(result.message, HasSubstr(name));
    }
    EXPECT_TRUE(run.changeMap("dm/mohdm1", terminal));
    ASSERT_TRUE(eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
    const auto maps = server->linesStarting("map ");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].text, "map dm/mohdm1");
}

TEST_F(RunApiTest, TheLaunchsChecksRefuseWithoutAsking) {
    controls.setEnabled(outlet::launchButton, false);  // the folder check found no server
    EXPECT_EQ(run.launch(RunApi::LaunchMode::attended, {}).launch,
              CommandResult::Launch::folderNotReady);
    controls.setEnabled(outlet::launchButton, true);
    processes.setNames({"mohaab_server"});
    EXPECT_EQ(run.launch(RunApi::LaunchMode::attended, {}).launch,
              CommandResult::Launch::serverRunning);
    EXPECT_EQ(run.launch(RunApi::LaunchMode::unattended, {}).launch,
              CommandResult::Launch::serverRunning);
    processes.setNames({});
    EXPECT_EQ(run.phase(), RunPhase::idle);
    EXPECT_FALSE(launch.runInProgress());
    EXPECT_TRUE(platform.alerts().empty());
}

// The bots warning stops nothing: an unattended launch goes on as "Never mind" would, and
// whoever follows the run without being asked is told, by the launch and by a bots command.
TEST_F(RunApiTest, BotsFillingTheServerAreWarnedOfAndNeverRefused) {
    std::vector<std::string> warned;
    run.botsWarned = [&](const std::string& warning) { warned.push_back(warning); };
    set("maxPlayersLabel", "8");
    controls.setText(outlet::botsLabel, "8");
    server->onTick = [this, held = std::make_shared<std::atomic<bool>>(false)](double now) {
        if (now >= 35 && !held->exchange(true)) ticking.pass();
    };
    ASSERT_TRUE(run.launch(RunApi::LaunchMode::unattended, {}));
    ASSERT_TRUE(ticking.reached());
    EXPECT_EQ(run.phase(), RunPhase::running);
    EXPECT_TRUE(platform.alerts().empty());  // it never asks
    const std::string eight =
        "The amount of bots (8) is equal to, or bigger than the maximum amount of players (8). "
        "Your server will be FULL with bots and no additional players will be able to join.";
    EXPECT_THAT(warned, ElementsAre(eight));
    EXPECT_TRUE(run.setBots(3, terminal));
    EXPECT_TRUE(run.setBots(9, terminal));
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_THAT(warned[1], ::testing::StartsWith("The amount of bots (9) is equal to"));
    ASSERT_TRUE(eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
    EXPECT_EQ(server->linesStarting("set bot_minplayers").back().text, "set bot_minplayers 9");
    EXPECT_TRUE(platform.alerts().empty());
}

// A server still starting cannot take "quit": it is sent as soon as the server runs.
TEST_F(RunApiTest, AQuitWhileTheServerStartsIsSentOnceItRuns) {
    EXPECT_FALSE(run.status().serverEnd);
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
    EXPECT_EQ(run.status().serverEnd, ServerEnd::afterQuit());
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

// The management window's operations on this program's own run, as the administrator sees
// them and as the server gets them.
class WindowOnTheRun : public RunApiTest {
  protected:
    // A running server whose table lists first, then Bob, as the player list shows them.
    void runWith(test::ScriptedServer::Player first) {
        server->statusAnswer = [first](int) {
            return test::ScriptedServer::statusText("dm/mohdm1",
                                                    {first, {2, 3, "Bob", "10.0.0.6"}});
        };
        bringTo(RunPhase::running);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sentAll());
        ASSERT_EQ(controls.rows(outlet::playerTable), playerTableRows(run.players()));
        platform.drain();
        linesBefore = server->lines().size();
    }
    // The console has sent every line and run every step it was given.
    bool sentAll() {
        return eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; });
    }
    // What the server got since runWith.
    std::vector<std::string> sentSince() const {
        std::vector<std::string> texts;
        const auto lines = server->lines();
        for (std::size_t i = linesBefore; i < lines.size(); ++i) texts.push_back(lines[i].text);
        return texts;
    }

    std::size_t linesBefore = 0;
};

TEST_F(WindowOnTheRun, KickActsOnTheOneSelectedRowAndMarksItHalfASecondAfterItsLines) {
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "Alice", "10.0.0.5"}));
    const std::string name = run.players()[1].name;
    // When the list first shows the mark, in the server's time.
    std::atomic<double> markedAt{-1};
    const int listener = controls.addListener([&](Outlet o, Aspect a) {
        if (o != outlet::playerTable || a != Aspect::rows || markedAt >= 0) return;
        const auto rows = controls.rows(outlet::playerTable);
        if (rows.size() > 1 && rows[1][1] == "------- KICKED!") {
            markedAt = server->secondsSinceStart();
        }
    });
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    launch.actions().manKickPlayer();
    ASSERT_TRUE(sentAll());
    controls.removeListener(listener);
    EXPECT_THAT(sentSince(),
                ElementsAre("say ---- The admin is kicking " + name + "...", "clientkick 2"));
    EXPECT_EQ(launch.session().playerArray()[1].name, "------- KICKED!");
    EXPECT_EQ(controls.rows(outlet::playerTable)[1][1], "------- KICKED!");
    EXPECT_EQ(controls.text(outlet::manServerStatus), "Kicked: " + name);
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::blue);
    EXPECT_FALSE(controls.animating(outlet::manSpinner));
    const auto kicks = server->linesStarting("clientkick");
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_GE(markedAt.load() - kicks[0].at, 0.5);
}

struct SelectionCase {
    const char* name;
    std::vector<int> selection;
    bool listLagsBehind;  // the poll has rebuilt the table but not yet the list
};

class StaleSelection : public WindowOnTheRun,
                       public ::testing::WithParamInterface<SelectionCase> {};

// No row, several, one beyond the list: nothing is asked or sent. A row of a table the
// poll has rebuilt since: the run refuses the player it no longer holds, and says so.
TEST_P(StaleSelection, ActsOnNothing) {
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "Alice", "10.0.0.5"}));
    if (GetParam().listLagsBehind) {
        launch.session().setPlayerArray({PlayerRow{"  3", "  40", "    0", "Carol", "10.0.0.9"}});
    }
    controls.setSelection(outlet::playerTable, GetParam().selection, Origin::user);
    launch.actions().manKickPlayer();
    platform.answerAlerts({"OK"});
    launch.actions().manBanPlayer();
    ASSERT_TRUE(sentAll());
    EXPECT_THAT(sentSince(), IsEmpty());
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
    EXPECT_FALSE(launch.session().banListChanged);
    if (GetParam().listLagsBehind) {
        EXPECT_EQ(platform.alerts().size(), 1u);  // the ban's question, before the refusal
        EXPECT_EQ(controls.text(outlet::manServerStatus), "the table no longer holds " + bob.name);
        EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::red);
    } else {
        EXPECT_THAT(platform.alerts(), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleSelection,
                         ::testing::Values(SelectionCase{"none", {}, false},
                                           SelectionCase{"two", {0, 1}, false},
                                           SelectionCase{"beyond", {2}, false},
                                           SelectionCase{"rebuilt", {1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowOnTheRun, AKickMarksNoRowOfATableRebuiltWhileItWasSent) {
    // A poll rebuilds the table between the kick's two lines.
    const auto rebuild = std::make_shared<std::atomic<bool>>(false);
    ServerSession& session = launch.session();
    server->onLine = [rebuild, &session](const std::string& line) {
        if (line.starts_with("say ---- The admin is kicking") && rebuild->exchange(false)) {
            session.setPlayerArray(
                {session.playerArray()[0], PlayerRow{"  7", "  40", "    0", "Carol", "10.0.0.9"}});
        }
    };
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "Alice", "10.0.0.5"}));
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    *rebuild = true;
    launch.actions().manKickPlayer();
    ASSERT_TRUE(sentAll());
    EXPECT_FALSE(*rebuild);
    EXPECT_THAT(sentSince(),
                ElementsAre("say ---- The admin is kicking " + bob.name + "...", "clientkick 2"));
    EXPECT_EQ(session.playerArray()[1].name, "Carol");
}

TEST_F(WindowOnTheRun, BanAsksWithTheNameAsTextAndAppendsOnOk) {
    // A name that fills its sixteen columns, so the server's padding adds nothing to it.
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "<b>Al;ic</b>ette", "10.0.0.5"}));
    controls.setText(outlet::bannedListString, "1.2.3.4");
    controls.setSelection(outlet::playerTable, {0}, Origin::user);
    platform.answerAlerts({"OK"});
    const int beeps = platform.beeps();
    launch.actions().manBanPlayer();
    ASSERT_TRUE(sentAll());
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.title, "This IP (10.0.0.5) will be banned");
    EXPECT_EQ(platform.alerts()[0].request.message,
              "The player is named: <b>Al;ic</b>ette\nClick OK to ban this player immediately.");
    EXPECT_EQ(platform.beeps(), beeps + 1);
    EXPECT_EQ(controls.text(outlet::bannedListString), "1.2.3.4 10.0.0.5");
    EXPECT_TRUE(launch.session().banListChanged);
    EXPECT_THAT(sentSince(), ElementsAre("say ---- <b>Al,ic</b>ette is BANNED from this server by "
                                         "the admin and will be kicked within 30 seconds."));
    EXPECT_EQ(controls.text(outlet::manServerStatus), "BANNED: <b>Al;ic</b>ette");
}

TEST_F(WindowOnTheRun, BanCancelledOrOfAnIpErrorRowChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "Bot4", ""}));  // a bot: its address is "IP Error"
    ASSERT_EQ(run.players()[0].address, "IP Error");
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    platform.answerAlerts({"Cancel"});
    launch.actions().manBanPlayer();
    controls.setSelection(outlet::playerTable, {0}, Origin::user);
    launch.actions().manBanPlayer();
    ASSERT_TRUE(sentAll());
    EXPECT_EQ(platform.alerts().size(), 1u);
    EXPECT_THAT(sentSince(), IsEmpty());
    EXPECT_FALSE(launch.session().banListChanged);
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
}

struct QuitCase {
    RunStatus::Listing listing;
    std::size_t players;  // rows of the last listing
    const char* answer;
    bool asks;
    bool quits;
};

class QuitQuestion : public WindowOnTheRun, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitQuestion, AsksOnlyWithPlayersAndQuitsOnOk) {
    ASSERT_NO_FATAL_FAILURE(runWith({1, 9, "Alice", "10.0.0.5"}));
    // The run's facts as a poll leaves them.
    launch.session().setPlayerArray(
        std::vector<PlayerRow>(GetParam().players, PlayerRow{"1", "9", "0", "Alice", "10.0.0.5"}));
    launch.session().listing = GetParam().listing;
    ASSERT_TRUE(controls.enabled(outlet::manQuitButton));
    platform.answerAlerts({GetParam().answer});
    EXPECT_EQ(launch.actions().quitGame(), GetParam().quits);
    ASSERT_TRUE(sentAll());
    EXPECT_EQ(platform.alerts().size(), GetParam().asks ? 1u : 0u);
    EXPECT_EQ(launch.session().weHaveToQuit.load(), GetParam().quits);
    EXPECT_EQ(controls.enabled(outlet::manQuitButton), !GetParam().quits);
    EXPECT_EQ(controls.animating(outlet::manSpinner), GetParam().quits);  // until the end
    if (GetParam().quits) {
        EXPECT_EQ(run.phase(), RunPhase::quitting);
        EXPECT_THAT(sentSince(), ElementsAre("say ---- The admin is quitting the server..."));
        EXPECT_EQ(controls.text(outlet::manServerStatus), "Please wait, server is going down...");
    } else {
        EXPECT_EQ(run.phase(), RunPhase::running);
        EXPECT_THAT(sentSince(), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitQuestion,
    ::testing::Values(QuitCase{RunStatus::Listing::listed, 4, "Cancel", true, false},
                      QuitCase{RunStatus::Listing::listed, 4, "OK", true, true},
                      QuitCase{RunStatus::Listing::listed, 0, "Cancel", false, true},
                      QuitCase{RunStatus::Listing::awaited, 4, "Cancel", false, true}));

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
    EXPECT_EQ(run.status().listing, RunStatus::Listing::listed);
    EXPECT_EQ(playersLine(run.status()), "2 player(s) and 0 bot(s)");
    EXPECT_EQ(run.status().serverName, "Friday Night");
    EXPECT_EQ(run.status().serverMessage, "[Waiting to send first message.]");
    // The message line is part of the status: a control client hears of each new message.
    changes.clear();
    launch.session().setShownMessage("Be nice");  // as the message cycle shows its next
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
    LaunchInternals::gotData(launch, "a line of the server\n");
    ASSERT_TRUE(eventually([&] { return LaunchInternals::console(launch).pendingJobs() == 0; }));
    EXPECT_THAT(sink.sent(), ElementsAre("[poll] status", "say hello all",
                                         "[ctl uid 1000 pid 42] sv_maxclients"));
    EXPECT_EQ(sink.text(), run.consoleText());
    EXPECT_THAT(sink.text(), HasSubstr("a line of the server\n"));
    EXPECT_TRUE(removed.sent().empty());
    EXPECT_TRUE(removed.text().empty());
    run.removeConsoleSink(&sink);
    LaunchInternals::gotData(launch, "after\n");
    EXPECT_EQ(sink.text().find("after"), std::string::npos);
}

}  // namespace
}  // namespace corvane
