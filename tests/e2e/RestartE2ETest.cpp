// Unattended restarts of the real headless program with the stand-in server: crashes, the
// storm guard, a scheduled restart and a requested one, under a scaled clock
// (CORVANE_TIME_SCALE), read through the program's output and the stand-in's log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Program = test::SpawnedProgram;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class RestartE2E : public ::testing::Test {
  protected:
    RestartE2E() { test::makeStandinGameFolder(game); }

    void document(const std::vector<std::pair<std::string, std::string>>& settings) {
        test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"isOnlineServer", std::string("0")},
            {"enableServMess", std::string("0")},
            {"leadMessEnabled", std::string("0")},
            {"banList", std::vector<std::string>{}},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj"}}};
        for (const auto& [k, v] : settings) entries[k] = v;
        const auto written = test::pythonWrites(doc, entries, false);
        ASSERT_TRUE(written.ok) << written.output;
    }

    // The headless program on the document, its clocks `scale` times faster.
    std::unique_ptr<Program> start(double scale, std::vector<std::string> more = {}) {
        std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.file("config"),
                                             "CORVANE_TIME_SCALE=" + std::to_string(scale),
                                             "TZ=UTC0",
                                             "STANDIN_LOG=" + received,
                                             "STANDIN_MAP_DELAY_MS=0",
                                             "STANDIN_STEP_MS=0",
                                             "STANDIN_HUMANS=4",
                                             "STANDIN_SEED=7"};
        environment.insert(environment.end(), more.begin(), more.end());
        return std::make_unique<Program>(CORVANE_HEADLESS_PATH,
                                         std::vector<std::string>{"--game-folder", game, doc},
                                         environment);
    }

    std::string log() const { return test::readFile(received); }
    std::size_t starts() const { return count(log(), "[started]"); }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("server.corvanebrk");
    std::string received = dir.file("received.log");
};

// The first run crashes on the ban made in it, the second a moment after its start; the
// third stays up. The bans of the first run are in the document while the third runs.
TEST_F(RestartE2E, AServerThatCrashesTwiceIsRestartedTwice) {
    document({{"serverName", "Twice"}, {"restartOnCrash", "1"}});
    auto run = start(20, {"STANDIN_CRASH_ON=is BANNED|", "STANDIN_CRASH_AFTER_MS=|1500|"});
    // The first poll (30 s, one and a half real seconds) lists the players.
    ASSERT_TRUE(
        run->until([&] { return run->err().find(" player(s) and ") != std::string::npos; }, 30s))
        << run->err();
    run->type("!players");
    ASSERT_TRUE(run->until([&] { return run->err().find("\n1: ") != std::string::npos; }, 10s));
    // The first row with an address: "N: num | ping | score | name | address".
    std::string address;
    int row = 1;
    for (; row <= 8 && address.empty(); ++row) {
        const std::string err = run->err();
        const auto at = err.find("\n" + std::to_string(row) + ": ");
        if (at == std::string::npos) break;
        const std::string line = err.substr(at + 1, err.find('\n', at + 1) - at - 1);
        const std::string last = line.substr(line.rfind(" | ") + 3);
        if (last.find('.') != std::string::npos) address = last.substr(0, last.find(':'));
    }
    ASSERT_FALSE(address.empty()) << run->err();
    run->type("!ban " + std::to_string(row - 1));

    ASSERT_TRUE(run->until([&] { return starts() == 3; }, 60s)) << run->err();
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("restart 2 since the launch") != std::string::npos; }, 10s))
        << run->err();
    const auto contents = readDocumentFile(doc);
    ASSERT_TRUE(contents && contents->banList);
    EXPECT_EQ(*contents->banList, std::vector<std::string>{address});
    const std::string out = run->out();
    EXPECT_THAT(out, HasSubstr("The server ended (signal SIGSEGV): restarting in 5 s (restart 1 "
                               "of 5)."));
    EXPECT_THAT(out, HasSubstr("The server ended (signal SIGSEGV): restarting in 10 s (restart 2 "
                               "of 5)."));
    const std::string err = run->err();
    EXPECT_EQ(count(err, "\nrestart: "), 2u) << err;
    EXPECT_THAT(err, HasSubstr("restart: the server is started again, restart 1 since the launch"));
    EXPECT_THAT(err, HasSubstr("the bans of this run were written to"));

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    EXPECT_EQ(starts(), 3u);
}

TEST_F(RestartE2E, SixCrashesInAMinuteAreLeftStoppedWithExitSeven) {
    document({{"serverName", "Storm"}, {"restartOnCrash", "1"}});
    // The back-off of five restarts, 2 min 15 s, passes in about two real seconds.
    auto run = start(60, {"STANDIN_CRASH_AFTER_MS=300"});
    EXPECT_EQ(run->wait(60s), 7) << run->err();
    EXPECT_EQ(starts(), 6u);
    const std::string err = run->err();
    EXPECT_THAT(err, HasSubstr("status: The server crashed 6 times in 10 minutes: not restarted."));
    EXPECT_EQ(count(err, "\nrestart: "), 5u) << err;
    EXPECT_THAT(run->out(), HasSubstr("The server crashed 6 times in 10 minutes: not restarted."));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
}

// A restart time 11 to 12 minutes ahead comes after 11 to 12 real seconds at scale 60.
TEST_F(RestartE2E, AScheduledRestartWarnsThePlayersAndStartsTheServerAgain) {
    // The first warning is at least four scaled minutes (four real seconds) away, so a slow
    // start on a busy machine cannot let its minute pass unsaid.
    const std::time_t now = std::time(nullptr) + 15 * 60;
    std::tm utc{};
    gmtime_r(&now, &utc);
    char at[8];
    std::strftime(at, sizeof at, "%H:%M", &utc);
    document({{"serverName", "Scheduled"}, {"restartTimes", at}});
    auto run = start(60);
    ASSERT_TRUE(run->until([&] { return starts() == 2; }, 60s)) << run->err();
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("restart 1 since the launch") != std::string::npos; }, 10s))
        << run->err();
    const std::string said = log();
    const auto ten = said.find("say ---- The server restarts in 10 minutes...");
    const auto five = said.find("say ---- The server restarts in 5 minutes...");
    const auto one = said.find("say ---- The server restarts in 1 minute...");
    const auto now2 = said.find("say ---- The server restarts now...");
    const auto quit = said.find(" quit\n", now2);
    const auto again = said.find("[started]", said.find("[started]") + 1);
    ASSERT_NE(ten, std::string::npos) << said;
    EXPECT_LT(ten, five);
    EXPECT_LT(five, one);
    EXPECT_LT(one, now2);
    EXPECT_LT(now2, quit);
    EXPECT_LT(quit, again);
    // Without Quit's own notice.
    EXPECT_EQ(said.find("The admin is quitting"), std::string::npos);
    EXPECT_THAT(run->out(), HasSubstr("Restarting the server as scheduled."));

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
}

TEST_F(RestartE2E, ARequestedRestartAndACancelledOne) {
    document({{"serverName", "Asked"}});
    // A minute's warning is three real seconds here: time enough to call one off.
    auto run = start(20);
    ASSERT_TRUE(
        run->until([&] { return run->err().find(" player(s) and ") != std::string::npos; }, 30s))
        << run->err();
    run->type("!restart cancel");
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("No restart is pending.") != std::string::npos; }, 10s));
    run->type("!restart");
    ASSERT_TRUE(run->until(
        [&] {
            return log().find("say ---- The server restarts in 1 minute...") != std::string::npos;
        },
        10s));
    run->type("!restart cancel");
    ASSERT_TRUE(run->until(
        [&] { return log().find("say ---- The restart is cancelled...") != std::string::npos; },
        10s));
    run->type("!restart");
    ASSERT_TRUE(run->until([&] { return starts() == 2; }, 30s)) << run->err();
    const std::string said = log();
    EXPECT_EQ(count(said, "say ---- The server restarts in 1 minute..."), 2u) << said;
    EXPECT_EQ(count(said, "say ---- The server restarts now..."), 1u) << said;
    // The one quit came after the second warning, none after the cancelled one.
    const auto cancelled = said.find("say ---- The restart is cancelled...");
    const auto secondWarning = said.find("say ---- The server restarts in 1 minute...", cancelled);
    EXPECT_EQ(said.find(" quit\n"), said.find(" quit\n", secondWarning));
    EXPECT_THAT(run->out(), HasSubstr("Restarting the server as asked."));

    run->type("!quit");
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    EXPECT_EQ(starts(), 2u);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class RestartStopE2E : public RestartE2E {};

// The service manager's one SIGTERM comes while a crashed run is still going down: Corvane
// must end without starting the server again.
TEST_F(RestartStopE2E, ASignalWhileACrashedRunGoesDownEndsWithoutARelaunch) {
    document({{"serverName", "Stop"}, {"restartOnCrash", "1"}});
    // Twice as fast: the shutdown sequence's second still leaves room for the signal.
    auto run = start(2, {"STANDIN_CRASH_AFTER_MS=300|"});
    ASSERT_TRUE(run->until(
        [&] {
            return run->out().find("Please wait, server is going down...") != std::string::npos;
        },
        30s))
        << run->err();
    run->signal(SIGTERM);
    const int status = run->wait(40s);
    EXPECT_EQ(starts(), 1u) << run->err();
    EXPECT_NE(status, -1) << run->err();
}

// The signal comes while a relaunch is starting, and that relaunch cannot execute the
// server: Corvane must still end, not go on retrying until the storm guard gives up.
TEST_F(RestartStopE2E, ASignalWhileARelaunchStartsIsNotLost) {
    document({{"serverName", "Stop"}, {"restartOnCrash", "1"}});
    // Twice as fast: the launch's pause of half a second is the window for the signal.
    auto run = start(2, {"STANDIN_CRASH_AFTER_MS=300"});
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("restarting in 5 s (restart 1 of 5)") != std::string::npos; },
        30s))
        << run->err();
    // The relaunch passes the folder check and finds no program it can run.
    std::filesystem::remove(game + "/mohaab_server");
    test::writeFile(game + "/mohaab_server", "not a program\n");
    ::chmod((game + "/mohaab_server").c_str(), 0755);
    const auto mark = run->err().find("restarting in 5 s (restart 1 of 5)");
    ASSERT_TRUE(run->until(
        [&] {
            return run->err().find("status: Launching the server...", mark) != std::string::npos;
        },
        30s))
        << run->err();
    run->signal(SIGTERM);
    EXPECT_NE(run->wait(30s), -1) << run->err();
    EXPECT_EQ(count(run->err(), "status: Launching the server..."), 2u) << run->err();
}

// The administrator calls off the relaunch after a crash: Corvane ends, and its status must
// not be 3, on which the service manager starts the whole run again.
TEST_F(RestartStopE2E, ACancelledRelaunchIsNotEndedAsACrash) {
    document({{"serverName", "Stop"}, {"restartOnCrash", "1"}});
    // The back-off lasts 1.25 s at this pace: time enough for the cancel.
    auto run = start(4, {"STANDIN_CRASH_AFTER_MS=300"});
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("restarting in 5 s (restart 1 of 5)") != std::string::npos; },
        30s))
        << run->err();
    run->type("!restart cancel");
    const int status = run->wait(30s);
    EXPECT_EQ(starts(), 1u) << run->err();
    EXPECT_NE(status, -1) << run->err();
    EXPECT_EQ(status, 0) << run->err();
}

// A "/quit" typed by the administrator asked the server to end: no crash, and no restart
// for the service manager either.
TEST_F(RestartStopE2E, ATypedQuitEndsWithExitZero) {
    document({{"serverName", "Stop"}, {"restartOnCrash", "1"}});
    auto run = start(10);
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("status: The server is running.") != std::string::npos; },
        30s))
        << run->err();
    run->type("/quit");
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    EXPECT_EQ(starts(), 1u) << run->err();
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class ReportedEndE2E : public RestartE2E {
  protected:
    ReportedEndE2E() {
        std::filesystem::create_directories(dir.file("runtime"));
        ::chmod(dir.file("runtime").c_str(), 0700);
    }
    std::vector<std::string> places() const {
        return {"XDG_STATE_HOME=" + dir.file("state"), "XDG_RUNTIME_DIR=" + dir.file("runtime")};
    }
};

// Without crash restarts, a crash is said on the console, in the log and on standard error,
// where the black "not running" line would otherwise stand.
TEST_F(ReportedEndE2E, ACrashWithRestartsOffIsSaidEverywhere) {
    document({{"serverName", "Once"}});
    auto more = places();
    more.push_back("STANDIN_CRASH_AFTER_MS=1500");
    auto run = start(20, more);
    EXPECT_EQ(run->wait(60s), 3) << run->err();
    const std::string said = "The server ended (signal SIGSEGV).";
    const std::string err = run->err();
    EXPECT_THAT(err, HasSubstr("status: " + said + "\n"));
    EXPECT_THAT(err, Not(HasSubstr("status: The server is not running.")));
    EXPECT_THAT(run->out(), HasSubstr("Please wait, server is going down...\n\n" + said + "\n"));
    const auto at = err.find("console log: ");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string path = err.substr(at + 13, err.find('\n', at) - at - 13);
    ASSERT_TRUE(
        run->until([&] { return test::readFile(path).find(said) != std::string::npos; }, 10s))
        << test::readFile(path);
    EXPECT_EQ(starts(), 1u);
}

// As many bots as players: the launch, the relaunch after a crash, "!bots" and a client's
// "bots" each print the warning with "Never mind" taken, and go on. Restart numbers the
// document holds wrongly are said, and the nearest sense of them used.
TEST_F(ReportedEndE2E, BotsFillingTheServerAreWarnedOfAndTheCrashIsRestarted) {
    document({{"serverName", "Full"},
              {"restartOnCrash", "1"},
              {"maxPlayersLabel", "4"},
              {"botsLabel", "4"},
              {"restartLimit", "250"},
              {"restartWindow", "abc"}});
    auto more = places();
    more.push_back("STANDIN_CRASH_AFTER_MS=1500|");
    auto run = start(20, more);
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("restart 1 since the launch") != std::string::npos; }, 60s))
        << run->err();
    const std::string warning =
        "alert: More bots than players: The amount of bots (4) is equal to, or bigger than the "
        "maximum amount of players (4). Your server will be FULL with bots and no additional "
        "players will be able to join. [Zero bots, Never mind] -> Never mind\n";
    EXPECT_EQ(count(run->err(), warning), 2u) << run->err();
    EXPECT_THAT(
        run->out(),
        HasSubstr("The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 100)."));
    const std::string limit = "restartLimit 250 is out of range (0 to 100 restarts): 100 is used.";
    const std::string window = "restartWindow abc is not a number of minutes: 10 is used.";
    EXPECT_THAT(run->err(), HasSubstr("corvane: " + limit + "\n"));
    EXPECT_THAT(run->err(), HasSubstr("corvane: " + window + "\n"));
    EXPECT_THAT(run->out(), HasSubstr(limit + "\n"));
    EXPECT_THAT(run->out(), HasSubstr(window + "\n"));

    run->type("!bots 5");
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("amount of bots (5) is equal to") != std::string::npos; },
        10s))
        << run->err();
    std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.file("config")};
    for (const std::string& place : places()) environment.push_back(place);
    Program client(CORVANE_HEADLESS_PATH, {"ctl", "server", "bots", "6"}, environment);
    EXPECT_EQ(client.wait(30s), 0) << client.err();
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("amount of bots (6) is equal to") != std::string::npos; },
        10s))
        << run->err();
    ASSERT_TRUE(
        run->until([&] { return log().find("bot_minplayers 6") != std::string::npos; }, 10s))
        << log();

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    EXPECT_EQ(starts(), 2u);
}

// A document that launches by itself at start-up is warned of once, as any other.
TEST_F(ReportedEndE2E, AnAutoStartDocumentIsWarnedOfItsBotsOnce) {
    doc = dir.file("autostart.corvanebrk");
    document({{"serverName", "Auto"}, {"maxPlayersLabel", "2"}, {"botsLabel", "3"}});
    auto run = start(20, places());
    ASSERT_TRUE(run->until(
        [&] { return run->err().find("status: The server is running.") != std::string::npos; },
        30s))
        << run->err();
    EXPECT_EQ(count(run->err(), "alert: More bots than players: The amount of bots (3)"), 1u)
        << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
}

}  // namespace
}  // namespace corvane
