// The real headless program against the stand-in server, read through its standard output
// and error as an administrator's terminal or a service manager would.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "IndependentPlist.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "common/UniqueFd.h"
#include "document/DocumentFile.h"

extern char** environ;

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// One run of a program with its three standard streams on pipes.
class Program {
  public:
    Program(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& folder = {}) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_.reset(in[1]);
        readers_.emplace_back([this, fd = out[0]] { drain(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { drain(fd, err_); });
    }
    ~Program() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            wait(5s);
        }
        input_.reset();
        stopping_ = true;
        for (auto& t : readers_) t.join();
    }

    void type(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(input_.get(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }
    void signal(int s) { ::kill(pid_, s); }
    std::string out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string err() const {
        std::lock_guard lock(mutex_);
        return err_;
    }
    // The exit status, or -1 when the program did not end in time.
    int wait(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return status_;
    }
    template <typename F>
    bool until(F done, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

  private:
    // Polls, so a server left behind holding the pipe (it shares Corvane's standard error)
    // cannot keep the test waiting for an end of file.
    void drain(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready == 0) {
                if (stopping_) break;
                continue;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            into.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int status_ = -1;
    UniqueFd input_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

class HeadlessE2E : public ::testing::Test {
  protected:
    HeadlessE2E() {
        std::filesystem::create_directories(game + "/main");
        std::filesystem::copy_file(CORVANE_STANDIN_PATH, game + "/mohaab_server");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
    }
    // A server left behind by a failed run is found by its working folder, this test's.
    ~HeadlessE2E() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ignored);
            if (!ignored && cwd == game) ::kill(std::stoi(entry.path().filename()), SIGKILL);
            ignored.clear();
        }
    }

    // A document with the settings given (string values) and the ban list given.
    std::string document(const std::vector<std::pair<std::string, std::string>>& settings,
                         const std::vector<std::string>& bans = {}) {
        test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"isOnlineServer", std::string("0")},
            {"banList", bans},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"}}};
        for (const auto& [k, v] : settings) entries[k] = v;
        const auto written = test::pythonWrites(doc, entries, false);
        EXPECT_TRUE(written.ok) << written.output;
        return doc;
    }

    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"),
                "STANDIN_LOG=" + received,
                "STANDIN_MAP_DELAY_MS=0",
                "STANDIN_STEP_MS=0",
                "STANDIN_HUMANS=4",
                "STANDIN_SEED=7"};
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("server.corvanebrk");
    std::string received = dir.file("received.log");
};

TEST_F(HeadlessE2E, UsageAndDocumentErrorsEndBeforeAnythingRuns) {
    EXPECT_EQ(Program(CORVANE_HEADLESS_PATH, {"--frobnicate", doc}, env()).wait(10s), 2);
    Program missing(CORVANE_HEADLESS_PATH, {doc}, env());
    EXPECT_EQ(missing.wait(10s), 1);
    EXPECT_THAT(missing.err(), HasSubstr("does not exist"));
    test::writeFile(doc, "<plist><array/></plist>");
    Program damaged(CORVANE_HEADLESS_PATH, {doc}, env());
    EXPECT_EQ(damaged.wait(10s), 1);
    EXPECT_THAT(damaged.err(), HasSubstr("damaged"));
    EXPECT_FALSE(std::filesystem::exists(received));
}

TEST_F(HeadlessE2E, AFolderThatIsNotReadyGivesExitOneAndItsAlert) {
    document({{"serverName", "Nowhere"}});
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", dir.file("no-game"), doc}, env());
    EXPECT_EQ(run.wait(20s), 1);
    EXPECT_THAT(run.err(), HasSubstr("alert: Dedicated server executable missing"));
    EXPECT_THAT(run.err(), HasSubstr("-> Cancel"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("config/corvane/preferences.plist")) &&
                 test::readFile(dir.file("config/corvane/preferences.plist")).find("no-game") !=
                     std::string::npos);
}

TEST_F(HeadlessE2E, PrintConfigIsTheFileTheLaunchWrites) {
    document({{"serverName", "Same file"},
              {"botsLabel", "9"},
              {"maxPlayersLabel", "8"},
              {"servMessText", "a://b"}});
    Program print(CORVANE_HEADLESS_PATH, {"--print-config", "--game-folder", game, doc}, env());
    ASSERT_EQ(print.wait(20s), 0) << print.err();
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));

    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    std::string written;
    ASSERT_TRUE(run.until(
        [&] {
            written = test::readFile(game + "/main/corvanebrk.cfg");
            return !written.empty();
        },
        20s));
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(30s), 0) << run.err();
    EXPECT_EQ(print.out(), written);
    // The bots warning was answered "Never mind" in both: 9 bots stay.
    EXPECT_THAT(written, HasSubstr("set bot_minplayers 9\n"));
}

TEST_F(HeadlessE2E, AServerThatEndsByItselfGivesExitThree) {
    document({{"serverName", "Crashy"}});
    auto environment = env();
    environment.push_back("STANDIN_EXIT_AFTER_MS=300");
    environment.push_back("STANDIN_EXIT_CODE=11");
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, environment);
    EXPECT_EQ(run.wait(30s), 3) << run.err();
    EXPECT_THAT(run.out(), HasSubstr("Please wait, server is going down..."));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
}

// A real poll comes 30 seconds after the start: this run lasts one poll.
TEST_F(HeadlessE2E, ARunThatPollsAnnouncesKicksAndBansEndsCleanlyOnSigterm) {
    // Learn a human's address from the deterministic stand-in, to ban it in the document.
    std::string banned;
    {
        test::writeFile(game + "/main/corvanebrk.cfg", "map \"obj/mp_palermo_obj\"\n");
        Program probe(CORVANE_STANDIN_PATH, {"+exec corvanebrk.cfg"}, env(), game);
        ASSERT_TRUE(
            probe.until([&] { return probe.out().find("Loading map") != std::string::npos; }, 10s));
        probe.type("status");
        ASSERT_TRUE(probe.until([&] { return probe.out().find(" 10.") != std::string::npos; }, 10s))
            << probe.out();
        const std::string listing = probe.out();
        const auto at = listing.find(" 10.");
        ASSERT_NE(at, std::string::npos) << listing;
        banned = listing.substr(at + 1, listing.find(':', at) - at - 1);
        probe.type("quit");
        probe.wait(10s);
        std::filesystem::remove(game + "/main/corvanebrk.cfg");
    }
    std::filesystem::remove(received);
    document({{"serverName", "Supervised"},
              {"enableAutoKick", "1"},
              {"leadMessEnabled", "1"},
              {"enableServMess", "0"}},
             {banned});

    // Through the desktop program's spelling, which hands over to the headless one.
#ifdef CORVANE_DESKTOP_PATH
    Program run(CORVANE_DESKTOP_PATH, {"--headless", "--game-folder", game, doc}, env());
#else
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
#endif
    // The first poll's count; until then the line says the game is starting.
    ASSERT_TRUE(
        run.until([&] { return run.err().find(" player(s) and ") != std::string::npos; }, 60s))
        << run.err();
    // The pass kicks first, then the leaders are announced, each line 0.25 s apart.
    const auto announced = [&] {
        const std::string log = test::readFile(received);
        return log.find(" is in the lead with ") != std::string::npos ||
               log.find(" are leading with ") != std::string::npos;
    };
    ASSERT_TRUE(run.until(announced, 10s)) << test::readFile(received);
    const std::string log = test::readFile(received);
    EXPECT_THAT(log, HasSubstr("is AUTO-KICKED because " + banned + " is a banned IP address."));
    EXPECT_THAT(log, HasSubstr("clientkick "));

    run.type("!players");
    ASSERT_TRUE(run.until([&] { return run.err().find("\n2: ") != std::string::npos; }, 10s));
    // Row 1 may be the kicked player; ban a row whose name is not a marker.
    const std::string err = run.err();
    int row = 1;
    for (; row <= 8; ++row) {
        const auto at = err.find("\n" + std::to_string(row) + ": ");
        if (at == std::string::npos) break;
        const std::string line = err.substr(at + 1, err.find('\n', at + 1) - at - 1);
        if (line.find("KICKED") == std::string::npos && line.find(" bot") == std::string::npos &&
            line.find(banned) == std::string::npos) {
            break;
        }
    }
    run.type("!ban " + std::to_string(row));
    ASSERT_TRUE(
        run.until([&] { return run.err().find("server: BANNED: ") != std::string::npos; }, 10s))
        << run.err();

    run.signal(SIGTERM);
    run.signal(SIGTERM);  // a second signal while quitting is ignored
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_THAT(run.out(), HasSubstr("Please wait, server is going down..."));
    EXPECT_THAT(run.err(), HasSubstr("the bans of this run were written to"));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    const auto contents = readDocumentFile(doc);
    ASSERT_TRUE(contents && contents->banList);
    const auto& bans = *contents->banList;
    ASSERT_GE(bans.size(), 2u);
    EXPECT_EQ(bans.front(), banned);
    EXPECT_NE(bans.back(), banned);
}

}  // namespace
}  // namespace corvane
