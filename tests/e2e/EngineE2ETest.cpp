// The headless program against a real dedicated server of the game's engine family: Debian's
// openarena-server (ioquake3's ioq3ded), behind a plain wrapper named mohaab_server that
// passes Corvane's arguments through and leaves its streams alone. The engine prints its
// console on standard error, lays out its status answer its own way and treats comments in
// its command buffer as the end of a command: what the stand-in never shows.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "common/UniqueFd.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using Program = test::SpawnedProgram;

constexpr const char* engine = "/usr/lib/ioquake3/ioq3ded";
constexpr const char* engineData = "/usr/lib/openarena-server/baseoa";

// A UDP port of the loopback nobody uses now (the engine moves on to the next one itself
// should another program take it meanwhile).
int freeUdpPort() {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

class EngineE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access(engine, X_OK) != 0 || !std::filesystem::exists(engineData)) {
            GTEST_SKIP() << "the real engine is not installed (scripts/setup installs it)";
        }
        // The game folder is the engine's base folder: its data beside "main", where
        // Corvane writes the configuration file the engine executes.
        std::filesystem::create_directories(game + "/main");
        std::filesystem::create_directories(dir.file("engine-home"));
        std::filesystem::create_symlink(engineData, game + "/baseoa");
        test::writeFile(
            game + "/mohaab_server",
            "#!/bin/sh\n"
            "exec " +
                std::string(engine) +
                " +set dedicated 1 +set com_basegame baseoa +set fs_basepath \"$PWD\""
                " +set fs_homepath '" +
                dir.file("engine-home") +
                "' +set fs_game main"
                " +set com_legacyprotocol 71 +set com_protocol 71"
                " +set net_enabled 1 +set net_ip 127.0.0.1 +set sv_master1 '' \"$@\"\n");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        const auto written =
            test::pythonWrites(doc,
                               {{"corvaneversion", std::string(build::versionString)},
                                {"serverName", std::string("Engine ^1test")},
                                {"netPortLabel", std::to_string(freeUdpPort())},
                                {"isOnlineServer", std::string("0")},
                                {"enableServMess", std::string("0")},
                                {"leadMessEnabled", std::string("0")},
                                {"botsLabel", std::string("0")},
                                {"banList", std::vector<std::string>{}},
                                {"selectedMaps", std::vector<std::string>{"oa_dm1"}}},
                               false);
        ASSERT_TRUE(written.ok) << written.output;
    }

    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_STATE_HOME=" + dir.file("state"),
                // Polls every 3 s.
                "CORVANE_TIME_SCALE=10"};
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("engine.corvanebrk");
};

// The rows !players prints: "ROW: num | name | score | ping | address".
std::vector<std::vector<std::string>> listedRows(const std::string& err, std::size_t from) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = from;
    while (at < err.size()) {
        const std::size_t end = err.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = err.substr(at, end - at);
        const std::size_t colon = line.find(": ");
        const bool numbered = colon != std::string::npos && colon > 0 &&
                              line.find_first_not_of("0123456789") == colon;
        if (numbered) {
            std::vector<std::string> cells;
            const std::string text = line.substr(colon + 2);
            std::size_t start = 0;
            for (std::size_t bar; (bar = text.find(" | ", start)) != std::string::npos;
                 start = bar + 3) {
                cells.push_back(text.substr(start, bar - start));
            }
            cells.push_back(text.substr(start));
            rows.push_back(cells);
        }
        at = end + 1;
    }
    return rows;
}

TEST_F(EngineE2E, TheRealEngineIsLaunchedReadAdministeredAndStoppedInOrder) {
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    // The engine's console is its standard error: Corvane shows it as the console.
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("status: The server is running.") != std::string::npos; }, 30s))
        << run.err() << run.out();
    EXPECT_TRUE(run.until(
        [&] { return run.out().find("execing corvanebrk.cfg") != std::string::npos; }, 10s))
        << run.out();

    run.type("/addbot sarge\n");
    run.type("/addbot grunt\n");
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("players: 2 player(s) and 2 bot(s)") != std::string::npos; },
        30s))
        << run.err();
    const std::size_t listed = run.err().size();
    run.type("!players\n");
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(run.until(
        [&] {
            rows = listedRows(run.err(), listed);
            return rows.size() == 2;
        },
        10s))
        << run.err();
    std::vector<std::string> names;
    for (const auto& cells : rows) {
        ASSERT_EQ(cells.size(), 5u) << run.err();
        EXPECT_EQ(cells[3], "bot");
        names.push_back(cells[1]);
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("Sarge", "Grunt"));

    // Comments end a command in the engine's command buffer: chat that holds them is
    // still said, and nothing after them runs.
    run.type("hi /* x */ echo INJECTED\n");
    run.type("see http://example.org // echo INJECTED\n");
    run.type("x/**/echo INJECTED\n");
    ASSERT_TRUE(run.until([&] { return run.out().find("example.org") != std::string::npos; }, 10s))
        << run.out();

    const std::string kicked = rows[0][1];
    run.type("!kick 1\n");
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("players: 1 player(s) and 1 bot(s)") != std::string::npos; },
        30s))
        << run.err();

    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    const std::string out = run.out();
    EXPECT_THAT(out, Not(HasSubstr("\nINJECTED\n"))) << out;
    const auto shutdown = out.find("Server Shutdown");
    ASSERT_NE(shutdown, std::string::npos) << out;
    EXPECT_LT(shutdown, out.find("Please wait, server is going down..."));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    // The engine's lines are the console, not Corvane's own standard error.
    EXPECT_THAT(run.err(), Not(HasSubstr("Server Shutdown")));
    EXPECT_THAT(out, HasSubstr(kicked + "^7 was kicked"));
}

}  // namespace
}  // namespace corvane
