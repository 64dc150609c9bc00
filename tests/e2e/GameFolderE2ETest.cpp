// The headless program with a server that is more than the stand-in alone: a wrapper that
// execs an engine of another name, a server that prints on standard error, one that forks
// helpers. What a run owns of the game folder and of the server's processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "TempDir.h"
#include "common/BuildConfig.h"

#ifndef CORVANE_STANDIN_PATH
#error "the test program is not given the stand-in server's path"
#endif

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using Program = test::SpawnedProgram;

class GameFolderE2E : public ::testing::Test {
  protected:
    GameFolderE2E() {
        std::filesystem::create_directories(game + "/main");
        std::filesystem::create_directories(dir.file("engine"));
        // The engine lies outside the game folder, under a name of its own, as a packaged
        // engine does: neither its name nor its executable tells it is this folder's server.
        std::filesystem::copy_file(CORVANE_STANDIN_PATH, engine);
    }

    // The game folder's mohaab_server: a shell script whose lines come before it execs
    // the engine with Corvane's arguments.
    void wrapper(const std::string& lines) {
        test::writeFile(game + "/mohaab_server",
                        "#!/bin/sh\n" + lines + "exec " + engine + " \"$@\"\n");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
    }

    std::string document(const std::string& path, const std::string& serverName) {
        test::PlistEntries entries{{"corvaneversion", std::string(build::versionString)},
                                   {"isOnlineServer", std::string("0")},
                                   {"serverName", serverName},
                                   {"enableServMess", std::string("0")},
                                   {"selectedMaps", std::vector<std::string>{"dm/mohdm1"}}};
        const auto written = test::pythonWrites(path, entries, false);
        EXPECT_TRUE(written.ok) << written.output;
        return path;
    }

    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_STATE_HOME=" + dir.file("state"),
                "STANDIN_MAP_DELAY_MS=0", "STANDIN_STEP_MS=0", "STANDIN_SEED=7"};
    }

    static bool running(Program& run) {
        return run.until(
            [&] { return run.err().find("status: The server is running.") != std::string::npos; },
            20s);
    }

    // No process under that id, or a zombie nobody can end any more.
    static bool gone(const std::string& pid) {
        const std::string stat = test::readFile("/proc/" + pid + "/stat");
        const std::size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string engine = dir.file("engine/ioq3ded");
    std::string config = game + "/main/corvanebrk.cfg";
};

// The engine prints its console on standard error: it is the run's console, in the order
// written, and not mixed into the run's own standard error.
TEST_F(GameFolderE2E, WhatTheServerPrintsOnStandardErrorIsTheConsoleInOrder) {
    wrapper("echo out-1; echo err-1 >&2; echo out-2; echo err-2 >&2\n");
    std::string doc = document(dir.file("run.corvanebrk"), "Streams");
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    ASSERT_TRUE(running(run)) << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_THAT(run.out(), HasSubstr("out-1\nerr-1\nout-2\nerr-2\n"));
    EXPECT_THAT(run.err(), Not(HasSubstr("err-1")));
}

// A second run on the folder, whose server the first run's wrapper hid under another name,
// is refused as already running and names the first; the first run's file stays.
TEST_F(GameFolderE2E, ASecondRunOnTheFolderIsRefusedAndLeavesTheFirstRunsFile) {
    wrapper("");
    const std::string first = document(dir.file("first.corvanebrk"), "First");
    const std::string second = document(dir.file("second.corvanebrk"), "Second");
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, first}, env());
    ASSERT_TRUE(running(run)) << run.err();
    ASSERT_TRUE(std::filesystem::exists(config));
    EXPECT_EQ(test::readFile(game + "/main/corvanebrk.lock"), std::to_string(run.pid()) + "\n");

    Program refused(CORVANE_HEADLESS_PATH, {"--game-folder", game, second}, env());
    EXPECT_EQ(refused.wait(30s), 1) << refused.err();
    EXPECT_THAT(refused.err(), HasSubstr("The dedicated server process is already running."));
    const std::string holder = std::filesystem::canonical(CORVANE_HEADLESS_PATH).string();
    EXPECT_THAT(refused.err(), HasSubstr("Process " + std::to_string(run.pid()) + ": " + holder));
    EXPECT_TRUE(std::filesystem::exists(config));
    EXPECT_THAT(test::readFile(config), HasSubstr("First"));
    EXPECT_TRUE(run.running());

    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_FALSE(std::filesystem::exists(config));
    // The lock went with its run; its file stays, for the next run to lock.
    EXPECT_TRUE(std::filesystem::exists(game + "/main/corvanebrk.lock"));
    Program next(CORVANE_HEADLESS_PATH, {"--game-folder", game, second}, env());
    ASSERT_TRUE(running(next)) << next.err();
    next.signal(SIGTERM);
    EXPECT_EQ(next.wait(60s), 0) << next.err();
}

// A server started by hand through a wrapper that execs an engine inside the game folder:
// its name is the engine's, and still the launch sees it there.
TEST_F(GameFolderE2E, AServerOfTheFolderUnderAnotherNameRefusesTheLaunch) {
    const std::string inside = game + "/bin/ioq3ded";
    std::filesystem::create_directories(game + "/bin");
    std::filesystem::copy_file(CORVANE_STANDIN_PATH, inside);
    engine = inside;
    wrapper("");
    Program byHand(game + "/mohaab_server", {}, env(), game);
    const std::string exe = "/proc/" + std::to_string(byHand.pid()) + "/exe";
    ASSERT_TRUE(byHand.until(
        [&] {
            std::error_code ignored;
            return std::filesystem::read_symlink(exe, ignored) == inside;
        },
        10s));
    std::string doc = document(dir.file("run.corvanebrk"), "Second");
    Program refused(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    EXPECT_EQ(refused.wait(30s), 1) << refused.err();
    EXPECT_THAT(refused.err(), HasSubstr("The dedicated server process is already running."));
    EXPECT_THAT(refused.err(),
                HasSubstr("Process " + std::to_string(byHand.pid()) + ": " + inside));
    EXPECT_FALSE(std::filesystem::exists(config));
    byHand.signal(SIGKILL);
}

// A server that forks helpers and ends: those of its process group end with the run, one
// that started a session of its own is not the run's to end.
TEST_F(GameFolderE2E, TheHelpersAServerForkedInItsGroupEndWithTheRun) {
    const std::string pids = dir.file("helpers");
    wrapper("sleep 300 & echo $! >> " + pids + "\n" +
            "(trap '' TERM; exec sleep 300) & echo $! >> " + pids + "\n" +
            "setsid sleep 300 & echo $! >> " + pids + "\n");
    std::string doc = document(dir.file("run.corvanebrk"), "Forks");
    auto environment = env();
    environment.push_back("STANDIN_EXIT_AFTER_MS=1500");
    environment.push_back("STANDIN_EXIT_CODE=0");
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, environment);
    ASSERT_TRUE(run.until([&] { return std::filesystem::exists(config); }, 20s)) << run.err();
    const auto helpers = [&] {
        std::vector<std::string> lines;
        std::istringstream in(test::readFile(pids));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(run.until([&] { return helpers().size() == 3; }, 20s));
    const std::vector<std::string> started = helpers();
    // Before the shutdown sequence removes the file, they have been ended (the init of the
    // test's namespace reaps them).
    ASSERT_TRUE(run.until([&] { return !std::filesystem::exists(config); }, 30s)) << run.err();
    EXPECT_TRUE(gone(started[0])) << "a helper outlived the server";
    EXPECT_TRUE(gone(started[1])) << "a helper ignoring SIGTERM outlived the server";
    EXPECT_FALSE(gone(started[2]));
    EXPECT_EQ(run.wait(60s), 3) << run.err();
    EXPECT_FALSE(gone(started[2]));
    ::kill(std::stoi(started[2]), SIGKILL);
}

}  // namespace
}  // namespace corvane
