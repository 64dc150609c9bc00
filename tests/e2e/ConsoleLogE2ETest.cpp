// The console log of the real headless program against the stand-in server: what the log
// holds, how its files rotate and are kept within their limits, and a disk that fills up
// under it while the run goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "common/PreferenceStore.h"
#include "console/WallClock.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Program = test::SpawnedProgram;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ConsoleLogE2E : public ::testing::Test {
  protected:
    ConsoleLogE2E() {
        test::makeStandinGameFolder(game);
        const auto written =
            test::pythonWrites(doc,
                               {{"corvaneversion", std::string(build::versionString)},
                                {"serverName", std::string("Logged")},
                                {"isOnlineServer", std::string("0")},
                                {"enableServMess", std::string("0")},
                                {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj"}}},
                               false);
        EXPECT_TRUE(written.ok) << written.output;
    }

    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        std::vector<std::string> all{"XDG_CONFIG_HOME=" + dir.file("config"),
                                     "XDG_STATE_HOME=" + state(),
                                     "STANDIN_MAP_DELAY_MS=0",
                                     "STANDIN_STEP_MS=0",
                                     "STANDIN_HUMANS=2",
                                     "STANDIN_SEED=7"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    void preference(const std::string& key, const std::string& value) const {
        PlistPreferenceStore(dir.file("config/corvane/preferences.plist")).set(key, value);
    }
    std::string state() const { return dir.file("state"); }
    std::string logs() const { return state() + "/corvane/logs"; }
    std::string night() const { return logs() + "/Night"; }
    static std::string day(int offset) {
        const SystemWallClock wall;
        return formatDate(addDays(wall.local(wall.now()).date, offset));
    }

    // Starts a run, waits until its server runs, does what the test asks, then quits.
    int runAndQuit(Program& run, const std::function<void()>& meanwhile = {}) {
        EXPECT_TRUE(run.until(
            [&] { return run.err().find("status: The server is running.") != std::string::npos; },
            60s))
            << run.err();
        if (meanwhile) meanwhile();
        run.type("!quit");
        return run.wait(60s);
    }

    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("Night.corvanebrk");
};

// Every line stamped; the lines Corvane sent marked with "> " and where they came from;
// everything else exactly the console as the program showed it on standard output.
TEST_F(ConsoleLogE2E, TheLogHoldsTheConsoleAsShownAndEverySentLineStampedAndMarked) {
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    const int status = runAndQuit(run, [&] {
        run.type("hello everyone");
        run.type("/status");
        EXPECT_TRUE(
            run.until([&] { return run.out().find("num score ping") != std::string::npos; }, 20s))
            << run.out();
    });
    ASSERT_EQ(status, 0) << run.err();
    const std::string path = night() + "/" + day(0) + ".log";
    EXPECT_THAT(run.err(), HasSubstr("console log: " + path + "\n"));

    const std::string log = test::readFile(path);
    // "YYYY-MM-DD HH:MM:SS ": digits everywhere but at the separators.
    const auto stamped = [](std::string_view s) {
        constexpr std::string_view shape = "0000-00-00 00:00:00 ";
        if (s.size() != shape.size()) return false;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const bool digit = s[i] >= '0' && s[i] <= '9';
            if (shape[i] == '0' ? !digit : s[i] != shape[i]) return false;
        }
        return true;
    };
    std::istringstream lines(log);
    std::string shown;
    std::vector<std::string> sent;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GE(line.size(), 20u) << line;
        EXPECT_TRUE(stamped(std::string_view(line).substr(0, 20))) << line;
        const std::string text = line.substr(20);
        if (text.starts_with("> ")) {
            sent.push_back(text.substr(2));
        } else {
            shown += text + "\n";
        }
    }
    EXPECT_EQ(shown, run.out());
    EXPECT_THAT(shown, HasSubstr("Loading map obj/mp_palermo_obj\n"));
    EXPECT_THAT(shown, HasSubstr("Please wait, server is going down...\n"));
    // Typed on the terminal: the administrator's own, unmarked; the run's own, marked.
    EXPECT_THAT(sent, ::testing::IsSupersetOf({"say hello everyone", "status", "[stop] quit"}));

    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(night()), 0700u);
    EXPECT_EQ(modeOf(logs()), 0700u);
    EXPECT_EQ(modeOf(state() + "/corvane"), 0700u);
}

// A password the configuration file cannot hold as it is: the setting is named on standard
// error, on the console and in the log; its value is in none of them.
TEST_F(ConsoleLogE2E, ASettingTheFileChangedIsNamedEverywhereItsValueNowhere) {
    const auto written =
        test::pythonWrites(doc,
                           {{"corvaneversion", std::string(build::versionString)},
                            {"serverName", std::string("Logged")},
                            {"setRconPass", std::string("sec\"ret99")},
                            {"isOnlineServer", std::string("0")},
                            {"enableServMess", std::string("0")},
                            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj"}}},
                           false);
    ASSERT_TRUE(written.ok) << written.output;
    const std::string notice =
        "Settings changed on their way to the server: Remote console password (setRconPass). "
        "Double quotes and line breaks cannot reach the server: they are left out of "
        "corvanebrk.cfg.";
    // The preview of the file says so too, beside the file.
    Program print(CORVANE_HEADLESS_PATH, {"--print-config", "--game-folder", game, doc}, env());
    ASSERT_EQ(print.wait(20s), 0) << print.err();
    EXPECT_THAT(print.out(), HasSubstr("seta rconPassword \"secret99\"\n"));
    EXPECT_THAT(print.err(), HasSubstr("corvane: " + notice + "\n"));

    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    ASSERT_EQ(runAndQuit(run), 0) << run.err();
    const std::string err = run.err(), out = run.out();
    const std::string log = test::readFile(night() + "/" + day(0) + ".log");
    EXPECT_THAT(err, HasSubstr("\ncorvane: " + notice + "\n"));
    EXPECT_THAT(out, HasSubstr("\n" + notice + "\n"));
    EXPECT_THAT(log, HasSubstr(" " + notice + "\n"));
    for (const std::string& text : {err, out, log}) EXPECT_THAT(text, Not(HasSubstr("ret99")));
}

TEST_F(ConsoleLogE2E, NoLogWithTheOptionOrWithZeroDays) {
    Program noLog(CORVANE_HEADLESS_PATH, {"--no-log", "--game-folder", game, doc}, env());
    ASSERT_EQ(runAndQuit(noLog), 0) << noLog.err();
    EXPECT_THAT(noLog.err(), Not(HasSubstr("console log:")));
    EXPECT_FALSE(fs::exists(logs()));

    preference("consoleLogDays", "0");
    Program zeroDays(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    ASSERT_EQ(runAndQuit(zeroDays), 0) << zeroDays.err();
    EXPECT_THAT(zeroDays.err(), Not(HasSubstr("console log:")));
    EXPECT_FALSE(fs::exists(logs()));
}

// Files of the last days only (today counts as one), then files of at most half the
// folder's megabytes, the folder within them, the oldest removed first; never a file that
// is not the log's.
TEST_F(ConsoleLogE2E, TheFilesRotateAtTheSizeLimitAndTheFolderKeepsItsDaysAndMegabytes) {
    fs::create_directories(night());
    for (const int offset : {-5, -3, -2})
        test::writeFile(night() + "/" + day(offset) + ".log", "old\n");
    test::writeFile(night() + "/notes.txt", "mine\n");
    preference("consoleLogDays", "3");
    Program days(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    ASSERT_EQ(runAndQuit(days), 0) << days.err();
    EXPECT_EQ(namesIn(night()),
              (std::vector<std::string>{day(-2) + ".log", day(0) + ".log", "notes.txt"}));

    // 3 MB of 100-byte lines, 120 bytes each in the log: seven files of 512 KiB.
    preference("consoleLogDays", "14");
    preference("consoleLogMegabytes", "1");
    Program flood(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc},
                  env({"STANDIN_FLOOD_BYTES=3000000"}));
    ASSERT_EQ(runAndQuit(flood), 0) << flood.err();
    const auto names = namesIn(night());
    EXPECT_FALSE(fs::exists(night() + "/" + day(-2) + ".log"));
    EXPECT_TRUE(fs::exists(night() + "/notes.txt"));
    std::uint64_t total = 0;
    int newest = 0;
    for (const auto& name : names) {
        if (name == "notes.txt") continue;
        ASSERT_TRUE(name.starts_with(day(0))) << name;
        const auto bytes = fs::file_size(night() + "/" + name);
        EXPECT_LE(bytes, 512u * 1024u) << name;
        total += bytes;
        if (name != day(0) + ".log") newest = std::max(newest, std::stoi(name.substr(11)));
    }
    EXPECT_LE(total, 1024u * 1024u);
    EXPECT_GE(newest, 6) << ::testing::PrintToString(names);
    // Each new file was named on standard error as the log went on in it.
    EXPECT_THAT(flood.err(), HasSubstr("console log: " + night() + "/" + day(0) + "." +
                                       std::to_string(newest) + ".log\n"));
    const std::string last =
        test::readFile(night() + "/" + day(0) + "." + std::to_string(newest) + ".log");
    EXPECT_THAT(last, HasSubstr("> [stop] quit\n"));
    EXPECT_THAT(last, Not(HasSubstr("bytes not logged]")));
}

// Midnight for real: the program runs in a zone where the day ends a few seconds after its
// start, and the log goes on in the next day's file.
TEST_F(ConsoleLogE2E, AtMidnightTheLogGoesOnInTheNextDaysFile) {
    const SystemWallClock system;
    const std::int64_t start = system.now();
    constexpr std::int64_t lead = 15;  // seconds of the old day left at the start
    std::int64_t east = ((86400 - lead) - start % 86400) % 86400;
    if (east < 0) east += 86400;
    if (east > 43200) east -= 86400;
    // A POSIX zone counts its offset west of UTC.
    const std::int64_t west = -east, size = west < 0 ? -west : west;
    char tz[40];
    std::snprintf(tz, sizeof tz, "TZ=LOG%c%02lld:%02lld:%02lld", west < 0 ? '-' : '+',
                  static_cast<long long>(size / 3600), static_cast<long long>(size / 60 % 60),
                  static_cast<long long>(size % 60));
    const VirtualWallClock zone(0, static_cast<int>(east));
    const std::string before = formatDate(zone.local(start).date);
    const std::string after = formatDate(addDays(zone.local(start).date, 1));

    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env({tz}));
    const int status = runAndQuit(run, [&] {
        EXPECT_TRUE(run.until([&] { return system.now() > start + lead; }, 30s));
        run.type("after midnight");
        EXPECT_TRUE(run.until(
            [&] { return run.out().find("console: after midnight") != std::string::npos; }, 20s));
    });
    ASSERT_EQ(status, 0) << run.err();
    EXPECT_EQ(namesIn(night()), (std::vector<std::string>{before + ".log", after + ".log"}));
    const std::string old = test::readFile(night() + "/" + before + ".log");
    EXPECT_THAT(old, HasSubstr(before + " 23:59:"));
    EXPECT_THAT(old, HasSubstr("MoH:Breakthrough stand-in dedicated server\n"));
    const std::string next = test::readFile(night() + "/" + after + ".log");
    EXPECT_THAT(next, HasSubstr(after + " 00:00:"));
    EXPECT_THAT(next, HasSubstr(" > say after midnight\n"));
    EXPECT_THAT(run.err(), HasSubstr("console log: " + night() + "/" + after + ".log\n"));
}

// A tmpfs of 64 KiB, in a mount namespace of this test's own, fills up for real: the console
// says so once, the server's run goes on, and once there is room again the log goes on a
// (scaled) minute later with the count of what it missed.
TEST_F(ConsoleLogE2E, AFullDiskPausesTheLogWithANoticeAndTheRunGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make mounts private: " << std::strerror(errno);
    fs::create_directories(state());
    if (::mount("tmpfs", state().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{state()};

    const std::string path = night() + "/" + day(0) + ".log";
    const std::string notice = "Console log paused: No space left on device (" + path + ")";
    // A minute in a second: the retry comes soon, and the polls keep the console going.
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc},
                env({"STANDIN_FLOOD_BYTES=1000000", "CORVANE_TIME_SCALE=60"}));
    const int status = runAndQuit(run, [&] {
        ASSERT_TRUE(run.until([&] { return run.out().find(notice) != std::string::npos; }, 30s));
        ASSERT_TRUE(run.until(
            [&] { return run.out().find("Loading map obj/mp_palermo_obj") != std::string::npos; },
            30s));
        const std::string full = test::readFile(path);
        EXPECT_THAT(full, HasSubstr("MoH:Breakthrough stand-in dedicated server\n"));
        EXPECT_LE(full.size(), 64u * 1024u);
        // The server still answers what it is sent.
        run.type("/status");
        EXPECT_TRUE(
            run.until([&] { return run.out().find("num score ping") != std::string::npos; }, 20s))
            << run.out();
        fs::remove(path);  // closed while the log pauses: this frees its room
        EXPECT_TRUE(run.until(
            [&] { return test::readFile(path).find(" bytes not logged]\n") != std::string::npos; },
            30s));
        // The next poll after the pause is logged too (a scaled half minute away at most).
        EXPECT_TRUE(run.until(
            [&] { return test::readFile(path).find("> [poll] status\n") != std::string::npos; },
            30s));
    });
    EXPECT_EQ(status, 0) << run.err();
    const std::string out = run.out();
    EXPECT_EQ(out.find(notice), out.rfind(notice)) << "one notice";
    const std::string resumed = test::readFile(path);
    EXPECT_THAT(resumed, HasSubstr("> [poll] status\n"));
    EXPECT_THAT(resumed, HasSubstr("> [stop] quit\n"));
}

}  // namespace
}  // namespace corvane
