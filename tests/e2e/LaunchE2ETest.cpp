// The launch against the real stand-in server, over real pipes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class LaunchE2E : public ::testing::Test {
  protected:
    // The members' initializers have already run here, so the app exists and its controls can be
    // filled.
    LaunchE2E() {
        test::makeStandinGameFolder(dir.path());
        controls().setText(outlet::gameFolder, dir.path());
        controls().setText(outlet::mapRotation, "obj/mp_palermo_obj dm/mohdm1");
        controls().setText(outlet::botsLabel, "2");
        setenv("STANDIN_LOG", log.c_str(), 1);
        setenv("STANDIN_HUMANS", "3", 1);
        setenv("STANDIN_STEP_MS", "0", 1);
        setenv("STANDIN_MAP_DELAY_MS", "0", 1);
    }
    ~LaunchE2E() override {
        // Ends a stand-in a failed test left running, before anything else goes.
        if (auto& task = app->launchController().session().myTask) task->terminate();
        // The environment belongs to the whole process: a variable left set would change the
        // server of the next test. The list therefore also holds the three that only single tests
        // set.
        for (const char* v :
             {"STANDIN_LOG", "STANDIN_HUMANS", "STANDIN_STEP_MS", "STANDIN_MAP_DELAY_MS",
              "STANDIN_EXIT_AFTER_MS", "STANDIN_FLOOD_BYTES", "STANDIN_BINARY"}) {
            unsetenv(v);
        }
    }
    Controls& controls() { return app->controls(); }
    LaunchController& launch() { return app->launchController(); }
    std::string console() { return controls().text(outlet::theText); }

    // This thread is the main thread: it runs the posted work while it waits.
    template <typename F>
    bool pumpUntil(F done, std::chrono::seconds timeout = 10s) {
        return platform.drainUntil(done, timeout);
    }

    // The order matters: the paths come from dir, and app is built from platform, clock and
    // preferences. Destruction runs backwards, so app goes first and the folder last.
    test::TempDir dir;
    std::string log = dir.file("received.log");
    test::FakePlatform platform;
    ScaledClock clock{50.0};  // a 1-second pause lasts 20 ms
    MemoryPreferenceStore preferences;
    std::unique_ptr<CorvaneApp> app = std::make_unique<CorvaneApp>(platform, clock, preferences);
};

TEST_F(LaunchE2E, LaunchPollChatAndRawQuitThroughTheWholeRun) {
    launch().launchGame();
    struct stat st {};
    // Nothing has been pumped yet, so launchGame itself must have written the file before
    // returning. The mask drops the file-type bits and leaves the permissions: read and write for
    // the owner alone.
    ASSERT_EQ(stat(dir.file("main/corvanebrk.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(controls().visible(outlet::managementWindow));
    EXPECT_FALSE(controls().visible(outlet::mainWindow));

    ASSERT_TRUE(pumpUntil([&] {
        return console().find("Loading map obj/mp_palermo_obj") != std::string::npos;
    })) << console();
    EXPECT_TRUE(console().starts_with("MoH:Breakthrough server run by Corvane - Breakthrough.\n"));
    // The server read its file and its port from the command line as engines rebuild it.
    EXPECT_NE(console().find("execing corvanebrk.cfg\n"), std::string::npos);
    // The port is taken from the settings, so the check follows whatever value this launch used.
    EXPECT_NE(console().find("Opening IP socket: 0.0.0.0:" +
                             std::to_string(app->settings().integer("netPortLabel")) + "\n"),
              std::string::npos)
        << console();
    EXPECT_NE(console().find("execing corvanebrk.cfg"), std::string::npos);
    ASSERT_TRUE(pumpUntil(
        [&] { return controls().text(outlet::statusMessage) == "The server is running."; }));

    // The loop's own poll, every 30 scaled seconds: the table once its answer is whole.
    pumpUntil([&] { return launch().session().playerArray().size() == 5; });
    // At 50 times the speed, the 30-second poll comes after about 0.6 real seconds. The wait's own
    // result is not checked; a timeout shows in the size check below, which prints the console.
    const std::vector<PlayerRow> players = launch().session().playerArray();
    ASSERT_EQ(players.size(), 5u) << console();
    // Neighbours are compared, so the rows must run from the highest score down; equal scores may
    // stand in either order.
    for (std::size_t i = 1; i < players.size(); ++i) {
        EXPECT_GE(players[i - 1].scoreValue(), players[i].scoreValue());
    }
    EXPECT_EQ(
        std::count_if(players.begin(), players.end(), [](const PlayerRow& r) { return r.isBot(); }),
        2);
    // The first number counts everyone: 3 humans and 2 bots give 5, and the bots are then named
    // again. The icon's badge below carries the same total.
    EXPECT_EQ(controls().text(outlet::noOfPlayers), "5 player(s) and 2 bot(s)");
    EXPECT_EQ(controls().text(outlet::manCurrentMap), "obj/mp_palermo_obj");
    EXPECT_EQ(controls().text(outlet::manServerStatus), "The server is running.");
    EXPECT_EQ(controls().rows(outlet::playerTable).size(), 5u);
    ASSERT_FALSE(platform.icons().empty());
    EXPECT_EQ(platform.icons().back().badgeResource, "badge5.gif");

    // Text without a leading slash is chat. Its semicolon must arrive as a comma, or the engine
    // would take "quit" as a second command.
    controls().setText(outlet::rconCommandText, "hello;quit");
    launch().actions().rconCommand();
    ASSERT_TRUE(
        pumpUntil([&] { return console().find("console: hello,quit") != std::string::npos; }));
    // A real pause, not a scaled one: it gives a server that did take the quit time to end before
    // the process is looked at.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(launch().session().myTask->isRunning());

    // The leading slash makes this a raw command, sent without "say".
    controls().setText(outlet::rconCommandText, "/quit");
    launch().actions().rconCommand();
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));

    EXPECT_NE(stat(dir.file("main/corvanebrk.cfg").c_str(), &st), 0);
    EXPECT_NE(console().find("\nPlease wait, server is going down...\n"), std::string::npos);
    EXPECT_EQ(controls().text(outlet::statusMessage), "The server is not running.");
    for (const Outlet o : {outlet::launchButton, outlet::launchMenuItem, outlet::fileNewMenuItem,
                           outlet::fileOpenMenuItem, outlet::quitMenuItem}) {
        EXPECT_TRUE(controls().enabled(o)) << o;
    }
    for (const Outlet o : {outlet::stopMenuItem, outlet::talkMenuItem, outlet::kickMenuItem}) {
        EXPECT_FALSE(controls().enabled(o)) << o;
    }
    EXPECT_TRUE(controls().visible(outlet::mainWindow));
    EXPECT_FALSE(controls().visible(outlet::managementWindow));
    EXPECT_EQ(platform.icons().back().badgeResource, "");
    const std::string received = test::readFile(log);
    EXPECT_NE(received.find(" say hello,quit\n"), std::string::npos) << received;
    // The space before "quit" tells the raw command from the chat line, where a comma stands
    // before the word.
    EXPECT_NE(received.find(" quit\n"), std::string::npos);
}

TEST_F(LaunchE2E, AServerThatEndsByItselfGoesThroughTheWholeShutdown) {
    setenv("STANDIN_EXIT_AFTER_MS", "400", 1);
    std::vector<std::string> foldedBack;
    // Starts as true, and foldedOnMain as false, so the checks below also fail if the hook is
    // never called.
    bool launchEnabledDuringFoldBack = true;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool foldedOnMain = false;
    // Stands in for the ban-list side's fold-back: the string form back into the list.
    launch().getBanlistFromBanlistString = [&] {
        foldedOnMain = std::this_thread::get_id() == mainThread;
        launchEnabledDuringFoldBack = controls().enabled(outlet::launchButton);
        foldedBack = splitWords(controls().text(outlet::bannedListString));
        controls().setInteger(outlet::serverEdited, 1);
    };
    controls().setText(outlet::bannedListString, "10.0.0.1");
    launch().launchGame();
    // A ban during the run, as the ban action makes it.
    controls().setText(outlet::bannedListString, "10.0.0.1 192.168.7.9");
    // Set before any pumping, so the shutdown work run on this thread finds both the new ban and
    // the flag.
    launch().session().banListChanged = true;

    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));
    EXPECT_THAT(foldedBack, ::testing::ElementsAre("10.0.0.1", "192.168.7.9"));
    EXPECT_TRUE(foldedOnMain);
    // The fold-back must come before the launch button is enabled again, so no new launch can
    // start on the old ban list.
    EXPECT_FALSE(launchEnabledDuringFoldBack);
    // The edited mark set by the hook has to outlast the rest of the shutdown.
    EXPECT_EQ(controls().integer(outlet::serverEdited), 1);
    EXPECT_TRUE(controls().enabled(outlet::launchButton));
    EXPECT_FALSE(std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
    EXPECT_NE(console().find("Fatal error"), std::string::npos);
}

// The one test of the check against the whole machine: the test harness runs it outside
// the PID namespace the other end-to-end tests get, and alone.
using MachineWideE2E = LaunchE2E;

// The alias keeps the fixture but gives this test a suite name of its own, by which the harness
// can pick it out.
TEST_F(MachineWideE2E, TheRunningServerIsSeenMachineWideAndRefusesASecondLaunch) {
    if (gameProcessRuns(ProcFsProcessTable(), dir.path())) {
        GTEST_SKIP() << "another mohaab_server runs on this machine, so a launch must refuse "
                        "and this check cannot be made; it runs again once that server ends";
    }
    launch().launchGame();
    // The second launch is refused because of a running server, so the first must be up before it
    // is tried.
    ASSERT_TRUE(pumpUntil([&] { return launch().session().gameIsRunning.load(); }));
    EXPECT_TRUE(gameProcessRuns(ProcFsProcessTable(), dir.path()));
    launch().launchGame();
    // Exactly one alert is allowed, which also shows that the first launch raised none.
    EXPECT_THAT(platform.alertTitles(), ::testing::ElementsAre("Cannot launch the server"));
    controls().setText(outlet::rconCommandText, "/quit");
    launch().actions().rconCommand();
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));
    EXPECT_FALSE(gameProcessRuns(ProcFsProcessTable(), dir.path()))
        << "a mohaab_server still runs: this run's, or one started elsewhere meanwhile";
}

TEST_F(LaunchE2E, BinaryOutputShowsAsQuestionMarks) {
    setenv("STANDIN_BINARY", "1", 1);
    launch().launchGame();
    ASSERT_TRUE(pumpUntil([&] { return console().find("Loading map") != std::string::npos; }));
    // Exactly 128 marks must stand between the colon and the line's end, so bytes dropped or
    // merged on the way would fail the check.
    EXPECT_NE(console().find("binary:" + std::string(128, '?') + "\n"), std::string::npos);
    controls().setText(outlet::rconCommandText, "/quit");
    launch().actions().rconCommand();
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));
}

TEST_F(LaunchE2E, AFloodKeepsTheConsoleNearItsCap) {
    setenv("STANDIN_FLOOD_BYTES", "3000000", 1);
    std::size_t longest = 0;
    // The length is taken at each change of the console text, because a look at the end would miss
    // a peak that was trimmed since.
    controls().addListener([&](Outlet o, Aspect) {
        if (o == outlet::theText) longest = std::max(longest, controls().text(o).size());
    });
    launch().launchGame();
    ASSERT_TRUE(pumpUntil([&] { return console().find("Loading map") != std::string::npos; }));
    // At most the cap plus one coalesced chunk (the buffer and one read).
    EXPECT_LE(longest, consoleCap + 64 * 1024 + 16384);
    // Shows that the listener ran at all; with longest still 0 the upper bound, the cap plus
    // 81,920, would hold without proving anything.
    EXPECT_GT(longest, 0u);
    controls().setText(outlet::rconCommandText, "/quit");
    launch().actions().rconCommand();
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));
}

}  // namespace
}  // namespace corvane
