// Players' names and chat with the engine's comment marks, through the headless program to
// the stand-in server, which cuts its input into commands as the engine does: none of the
// text may run as a command of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "common/BuildConfig.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Program = test::SpawnedProgram;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of the console that show a command the text should never have run: the
// stand-in's "echo" prints its words, and it names a command it does not know.
std::vector<std::string> injected(const std::string& console) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(console)) {
        if (line.starts_with("PWNED") || line.starts_with("INJ") ||
            line.find("Unknown command") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

class HostileTextE2E : public ::testing::Test {
  protected:
    HostileTextE2E() { test::makeStandinGameFolder(game); }
    ~HostileTextE2E() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ignored);
            if (!ignored && cwd == game) ::kill(std::stoi(entry.path().filename()), SIGKILL);
            ignored.clear();
        }
    }

    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"),
                "XDG_STATE_HOME=" + dir.file("state"),
                "STANDIN_LOG=" + received,
                "STANDIN_MAP_DELAY_MS=0",
                "STANDIN_STEP_MS=0",
                "STANDIN_SEED=7"};
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("server.corvanebrk");
    std::string received = dir.file("received.log");
};

// The stand-in is only a witness if it reads comments as the engine does: these lines,
// typed to ioquake3's dedicated server, printed exactly these lines.
TEST_F(HostileTextE2E, TheStandinRunsWhatFollowsACommentAsTheEngineDoes) {
    Program server(CORVANE_STANDIN_PATH, {}, env(), game);
    for (const char* line :
         {"echo A1 /* x */ echo INJ1", "echo A2 // x ; echo INJ2", "echo A3 /*/ echo INJ3",
          "echo A4 */* echo INJ4 */ echo B4", "echo A5 /**/ echo INJ5", "echo A6 / * * / echo NO6",
          "echo A9 \"q /* */ echo NO9\"", "echo Z"}) {
        server.type(line);
    }
    ASSERT_TRUE(server.until([&] { return server.out().find("\nZ\n") != std::string::npos; }, 10s))
        << server.out();
    server.type("quit");
    EXPECT_EQ(server.wait(10s), 0);
    std::vector<std::string> lines = linesOf(server.out());
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());  // the stand-in's banner
    EXPECT_EQ(lines, (std::vector<std::string>{"A1", "INJ1", "A2", "A3", "INJ3", "A4 *", "B4", "A5",
                                               "INJ5", "A6 / * * / echo NO6", "A9 q /* */ echo NO9",
                                               "Z", "Server quits."}));
}

// A real poll comes 30 seconds after the start: this run lasts one poll. The two players'
// names shut a real server down or ran commands on it at every announcement; the server
// messages and the typed chat carry comments too, and each of the two is kicked or banned.
TEST_F(HostileTextE2E, NamesAndChatWithCommentsRunNothingOnTheServer) {
    const auto written = test::pythonWrites(
        doc,
        {{"corvaneversion", std::string(build::versionString)},
         {"isOnlineServer", std::string("0")},
         {"selectedMaps", std::vector<std::string>{"dm/mohdm1"}},
         {"serverName", std::string("Hostile")},
         {"leadMessEnabled", std::string("1")},
         {"enableServMess", std::string("1")},
         {"servMessTime", std::string("0")},
         {"servMessWait", std::string("1")},
         {"servMessText", std::string("see http://x /* x */ echo INJ\n*/echo INJ")}},
        false);
    ASSERT_TRUE(written.ok) << written.output;
    auto environment = env();
    environment.push_back("STANDIN_HUMANS=2");
    environment.push_back("STANDIN_HUMAN_NAMES=x/**/echo PWNED\ny/*/echo PWNED");
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, environment);

    ASSERT_TRUE(
        run.until([&] { return run.err().find(" player(s) and ") != std::string::npos; }, 60s))
        << run.err();
    const auto announced = [&] {
        const std::string log = test::readFile(received);
        return log.find(" is in the lead with ") != std::string::npos &&
               log.find(" is last with ") != std::string::npos;
    };
    ASSERT_TRUE(run.until(announced, 10s)) << test::readFile(received);

    run.type("hi /* x */ echo INJ");
    run.type("!ban 2");
    run.type("!kick 1");
    ASSERT_TRUE(run.until(
        [&] {
            const std::string log = test::readFile(received);
            return log.find("clientkick ") != std::string::npos &&
                   log.find(" is BANNED from this server") != std::string::npos &&
                   log.find("say hi ") != std::string::npos;
        },
        10s))
        << test::readFile(received) << run.err();
    // Players still read the whole text, as words.
    const std::string log = test::readFile(received);
    EXPECT_THAT(log, HasSubstr("x/ ** /echo PWNED"));
    EXPECT_THAT(log, HasSubstr("y/ * /echo PWNED"));
    EXPECT_THAT(log, HasSubstr("say hi / * x * / echo INJ"));
    EXPECT_THAT(log, HasSubstr("say see http:/ /x / * x * / echo INJ"));

    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    // The stand-in's console is the headless program's standard output.
    EXPECT_THAT(run.out(), HasSubstr("console: ---- The admin is kicking "));
    EXPECT_THAT(injected(run.out()), IsEmpty()) << run.out();
}

}  // namespace
}  // namespace corvane
