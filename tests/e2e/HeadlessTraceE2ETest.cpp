// The headless program's standard error over scripted runs of the stand-in server, compared
// line for line with the golden files in tests/unit/traces (beside the core's run traces).
// The program runs on real time made faster, so each step waits for the line that ends the
// one before (a command's blue text replaced by the next poll's) before the next is typed:
// the lines and their order are then the run's, whatever the machine's speed. The test's
// folder is written as DIR, the day in the console log's name as DAY.
//
// When a difference is intended, regenerate the files and read their diff before
// committing them:
//     CORVANE_TRACE_UPDATE=1 build/tests/corvane_e2e_tests --gtest_filter='HeadlessTrace*'
// (in a PID namespace of its own, as ctest runs it: tests/support/in-pid-namespace).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "IndependentPlist.h"
#include "RunTrace.h"
#include "SpawnedProgram.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "common/BuildConfig.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Program = test::SpawnedProgram;

void expectGolden(const std::string& name, const std::string& trace) {
    test::expectGolden(CORVANE_TRACE_DIR, name, trace);
}

class HeadlessTrace : public ::testing::Test {
  protected:
    HeadlessTrace() { test::makeStandinGameFolder(game); }
    ~HeadlessTrace() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ignored);
            if (!ignored && cwd == game) ::kill(std::stoi(entry.path().filename()), SIGKILL);
            ignored.clear();
        }
    }

    void document(const std::vector<std::pair<std::string, std::string>>& settings,
                  const std::vector<std::string>& bans = {}) {
        test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"isOnlineServer", std::string("0")},
            {"enableServMess", std::string("0")},
            {"leadMessEnabled", std::string("0")},
            {"banList", bans},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"}}};
        for (const auto& [k, v] : settings) entries[k] = v;
        const auto written = test::pythonWrites(doc, entries, false);
        ASSERT_TRUE(written.ok) << written.output;
    }

    std::unique_ptr<Program> start(std::vector<std::string> more = {}) {
        std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.file("config"),
                                             "XDG_STATE_HOME=" + dir.file("state"),
                                             "XDG_RUNTIME_DIR=" + dir.file("runtime"),
                                             "CORVANE_TIME_SCALE=30",
                                             "TZ=UTC0",
                                             "STANDIN_LOG=" + received,
                                             "STANDIN_MAP_DELAY_MS=0",
                                             "STANDIN_STEP_MS=100000000",
                                             "STANDIN_HUMANS=3",
                                             "STANDIN_SEED=7"};
        std::filesystem::create_directories(dir.file("runtime"));
        ::chmod(dir.file("runtime").c_str(), 0700);
        environment.insert(environment.end(), more.begin(), more.end());
        return std::make_unique<Program>(CORVANE_HEADLESS_PATH,
                                         std::vector<std::string>{"--game-folder", game, doc},
                                         environment);
    }

    // Waits for the n-th line (from 1) holding what, in the program's standard error.
    bool waitFor(Program& run, const std::string& what, int n = 1) {
        return run.until(
            [&] {
                const std::string err = run.err();
                int seen = 0;
                for (auto at = err.find(what); at != std::string::npos; at = err.find(what, at + 1))
                    ++seen;
                return seen >= n;
            },
            30s);
    }

    // The standard error with the test's folder written as DIR and the day as DAY, by kind:
    // the run's changes are reported as its notices come, and one notice may carry the
    // change of the status line and the players' line or each its own, by the threads'
    // timing. So the lines of each kind ("status:", "server:", "players:", "restart:") are
    // kept in their order, each kind on its own, and the other lines in theirs.
    std::string trace(Program& run) const {
        std::string text = run.err();
        const std::string folder = dir.path();
        for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "DIR");
        // The console log is named by the day: "/YYYY-MM-DD.log".
        const auto isDay = [](std::string_view name) {
            if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
            for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
                if (name[i] < '0' || name[i] > '9') return false;
            }
            return true;
        };
        for (auto at = text.find(".log"); at != std::string::npos; at = text.find(".log", at + 1)) {
            if (at >= 11 && text[at - 11] == '/' &&
                isDay(std::string_view(text).substr(at - 10, 10))) {
                text.replace(at - 10, 10, "DAY");
                at -= 7;
            }
        }
        const std::vector<std::string> kinds{"status: ", "server: ", "players: ", "restart: "};
        std::vector<std::string> byKind(kinds.size() + 1);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::size_t k = 0;
            while (k < kinds.size() && !line.starts_with(kinds[k])) ++k;
            byKind[k] += line + "\n";
        }
        std::string out;
        for (std::size_t k = 0; k <= kinds.size(); ++k)
            out += "== " + (k < kinds.size() ? kinds[k].substr(0, kinds[k].size() - 2) : "other") +
                   "\n" + byKind[k];
        return out;
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("server.corvanebrk");
    std::string received = dir.file("received.log");
};

const std::string running = "server: The server is running.";

// Polls, the players listed, a kick, a map change, bots, and a quit with players on.
TEST_F(HeadlessTrace, PollsKickMapBotsAndQuit) {
    document({{"serverName", "Traced"}});
    auto run = start();
    ASSERT_TRUE(waitFor(*run, " player(s) and ")) << run->err();
    ASSERT_TRUE(waitFor(*run, running)) << run->err();
    run->type("!players");
    ASSERT_TRUE(waitFor(*run, "\n3: ")) << run->err();
    run->type("!kick 1");
    ASSERT_TRUE(waitFor(*run, running, 2)) << run->err();
    run->type("!map dm/mohdm1");
    ASSERT_TRUE(waitFor(*run, running, 3)) << run->err();
    run->type("!bots 2");
    ASSERT_TRUE(waitFor(*run, running, 4)) << run->err();
    run->type("!quit");
    EXPECT_EQ(run->wait(60s), 0) << run->err();
    expectGolden("headless-polls-kick-map-bots-quit", trace(*run));
}

// The first server crashes 3 s (real) after its start and is started again; the second is
// ended by SIGTERM.
TEST_F(HeadlessTrace, CrashRestartedThenSigterm) {
    document({{"serverName", "Traced"}, {"restartOnCrash", "1"}});
    auto run = start({"STANDIN_CRASH_AFTER_MS=3000|"});
    ASSERT_TRUE(waitFor(*run, "restart: the server is started again")) << run->err();
    ASSERT_TRUE(waitFor(*run, " player(s) and ", 2)) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(60s), 0) << run->err();
    expectGolden("headless-crash-restarted", trace(*run));
}

}  // namespace
}  // namespace corvane
