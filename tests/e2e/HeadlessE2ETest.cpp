// The real headless program against the stand-in server, read through its standard output
// and error as an administrator's terminal or a service manager would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "IndependentPlist.h"
#include "LocalHttpServer.h"
#include "MapArchives.h"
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

class HeadlessE2E : public ::testing::Test {
  protected:
    HeadlessE2E() { test::makeStandinGameFolder(game); }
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
        // Defaults that let a test name only the settings it is about. The two lists are stored as
        // arrays, everything else as strings.
        test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"isOnlineServer", std::string("0")},
            {"banList", bans},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"}}};
        // Assigning through the index replaces a default of the same key, so a test can override
        // any of the entries above except by giving a list: its values are strings.
        for (const auto& [k, v] : settings) entries[k] = v;
        // A failed write is reported with EXPECT and not ASSERT, because ASSERT returns without a
        // value and this function has to return the path.
        const auto written = test::pythonWrites(doc, entries, false);
        EXPECT_TRUE(written.ok) << written.output;
        return doc;
    }

    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"),
                "XDG_STATE_HOME=" + dir.file("state"),
                "XDG_CACHE_HOME=" + dir.file("cache"),
                "STANDIN_LOG=" + received,
                "STANDIN_MAP_DELAY_MS=0",
                "STANDIN_STEP_MS=0",
                "STANDIN_HUMANS=4",
                "STANDIN_SEED=7"};
    }

    // Must stay the first member: the three paths below are built from it, and being destroyed
    // last it outlives them.
    test::TempDir dir;
    std::string game = dir.file("game");
    // Not constant: document() writes wherever this points, so a test that wants the document
    // elsewhere changes it before calling document().
    std::string doc = dir.file("server.corvanebrk");
    std::string received = dir.file("received.log");
};

// The document does not exist yet at the first run, so status 2 there shows that a bad option is
// reported ahead of a missing document, which gives 1. The third run has well-formed XML whose
// root is an array, and that counts as damaged.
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

// The document and the game folder are good, so status 2 can come only from the variable.
TEST_F(HeadlessE2E, ARefusedWebAddressEndsWithExitTwoAndOneLineNamingTheVariable) {
    document({{"serverName", "Addressed"}});
    // The first value carries a line break followed by a configuration line of its own, the second
    // a user name in front of the host.
    for (const auto& [variable, value] :
         {std::pair{"CORVANE_SITE_ADDRESS", "https://www.corvane.org\nseta rconPassword \"\""},
          std::pair{"CORVANE_MASTER_LIST_ADDRESS", "https://user@servers.example"}}) {
        auto environment = env();
        environment.insert(environment.begin(), std::string(variable) + "=" + value);
        Program print(CORVANE_HEADLESS_PATH, {"--print-config", "--game-folder", game, doc},
                      environment);
        EXPECT_EQ(print.wait(10s), 2) << variable;
        // Nothing at all may reach standard output, since a caller would take whatever
        // --print-config writes there for the configuration.
        EXPECT_EQ(print.out(), "");
        const std::string err = print.err();
        // The first value contains a line break itself, so a count of exactly one also shows that
        // the message does not repeat the value as it stands.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_THAT(err, HasSubstr(variable));
    }
    EXPECT_FALSE(std::filesystem::exists(received));
}

// Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody does
// here. A plain blocking open would therefore sit until the 10 second wait ran out instead of
// giving an exit status.
TEST_F(HeadlessE2E, AFifoAsTheDocumentOrThePreferencesIsReadWithoutWaitingForAWriter) {
    ASSERT_EQ(::mkfifo(doc.c_str(), 0600), 0);
    Program fifoDocument(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    EXPECT_EQ(fifoDocument.wait(10s), 1);
    EXPECT_THAT(fifoDocument.err(), HasSubstr("damaged"));
    // The FIFO has to go before document() writes to the same path, or the writer would in turn
    // wait for a reader.
    std::filesystem::remove(doc);

    document({{"serverName", "Piped preferences"}});
    std::filesystem::create_directories(dir.file("config/corvane"));
    ASSERT_EQ(::mkfifo(dir.file("config/corvane/preferences.plist").c_str(), 0600), 0);
    Program fifoPreferences(CORVANE_HEADLESS_PATH, {"--print-config", "--game-folder", game, doc},
                            env());
    // Unlike an unreadable document, preferences that yield nothing do not end the run: the
    // configuration is still printed in full and the status is 0.
    EXPECT_EQ(fifoPreferences.wait(10s), 0) << fifoPreferences.err();
    EXPECT_THAT(fifoPreferences.out(), HasSubstr("set sv_hostname \"Piped preferences\"\n"));
}

TEST_F(HeadlessE2E, AFolderThatIsNotReadyGivesExitOneAndItsAlert) {
    document({{"serverName", "Nowhere"}});
    // This folder is never created. With nobody to ask, the alert goes to standard error together
    // with the answer chosen for it, here Cancel.
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", dir.file("no-game"), doc}, env());
    EXPECT_EQ(run.wait(20s), 1);
    EXPECT_THAT(run.err(), HasSubstr("alert: Dedicated server executable missing"));
    EXPECT_THAT(run.err(), HasSubstr("-> Cancel"));
    // Passes when no preferences were written, or when they were but without the refused folder.
    // The file is read only if it exists, because && stops at the first false operand.
    EXPECT_FALSE(std::filesystem::exists(dir.file("config/corvane/preferences.plist")) &&
                 test::readFile(dir.file("config/corvane/preferences.plist")).find("no-game") !=
                     std::string::npos);
}

TEST_F(HeadlessE2E, PrintConfigIsTheFileTheLaunchWrites) {
    // 9 bots against a maximum of 8 players is what raises the bots warning, so the comparison
    // also covers a setting that depends on how an alert was answered.
    document({{"serverName", "Same file"},
              {"botsLabel", "9"},
              {"maxPlayersLabel", "8"},
              {"servMessText", "a://b"}});
    Program print(CORVANE_HEADLESS_PATH, {"--print-config", "--game-folder", game, doc}, env());
    ASSERT_EQ(print.wait(20s), 0) << print.err();
    // Printing must leave the game folder alone. It also means that the file read below can only
    // come from the second run.
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));

    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    std::string written;
    // The file is removed again when a run ends, so its contents have to be caught while the
    // server is up. Polling stops at the first reading that is not empty.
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

// The HTTP library and the thirty libraries it brings are most of a run's memory: a run
// that asks no web server never loads them, one that signs on loads them for its request.
TEST_F(HeadlessE2E, TheHttpLibraryIsLoadedOnlyByARunThatMakesARequest) {
    const auto mapsHttpLibrary = [](const Program& run) {
        return test::readFile("/proc/" + std::to_string(run.pid()) + "/maps").find("libcurl") !=
               std::string::npos;
    };
    test::LocalHttpServer list;
    list.reply("/corvaneservers/submit.php",
               test::okReply("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                             "<dict><key>success</key><string>yes</string><key>id</key>"
                             "<string>7</string></dict></plist>\n"));
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        document({{"serverName", "Lean"},
                  {"enableServMess", "0"},
                  {"isOnlineServer", online ? "1" : "0"},
                  {"showInCorvaneServerList", online ? "1" : "0"}});
        auto environment = env();
        environment.push_back("CORVANE_MASTER_LIST_ADDRESS=" + list.address());
        Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, environment);
        ASSERT_TRUE(run.until(
            [&] { return run.err().find("status: The server is running.") != std::string::npos; },
            30s))
            << run.err();
        if (online) {
            ASSERT_TRUE(run.until([&] { return !list.targets().empty(); }, 30s)) << run.err();
        } else {
            EXPECT_TRUE(list.targets().empty());
        }
        EXPECT_EQ(mapsHttpLibrary(run), online);
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(60s), 0) << run.err();
    }
}

// The launch waits for the maps of the game folder, a document that starts by itself too:
// it is launched once, and the program's own launch does not come after it.
TEST_F(HeadlessE2E, AnAutoStartDocumentIsLaunchedOnceItsMapsAreFound) {
    doc = dir.file("autostart.corvanebrk");
    document({{"serverName", "Auto"}});
    test::makeMapArchive(game + "/main/custom.pk3", {"maps/dm/custom_dm.bsp"});
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("status: The server is running.") != std::string::npos; }, 30s))
        << run.err();
    run.type("!map dm/custom_dm");
    ASSERT_TRUE(run.until(
        [&] { return test::readFile(received).find("map dm/custom_dm") != std::string::npos; },
        30s))
        << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_THAT(run.err(), Not(HasSubstr("alert:")));
    EXPECT_THAT(run.err(), Not(HasSubstr("already running")));
}

// The server ends after 300 ms with status 11, yet the program reports 3: the server's own status
// is not passed on. The shutdown still runs its course, with the notice on the console and the
// configuration file removed.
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

// Started by a service manager or a script with its standard input and output closed, the
// run must not read its own console back as typed commands: the console shows a player
// named "/quit" joining, and "!bots 7" another.
TEST_F(HeadlessE2E, StartedWithStandardStreamsClosedItTakesNoConsoleLineForACommand) {
    document({{"serverName", "Closed"}});
    auto environment = env();
    environment.push_back("STANDIN_STEP_MS=20");
    environment.push_back("STANDIN_NAMES=/quit,!bots 7");
    // Polls every second: the lines sent after the joins show the run went on reading.
    environment.push_back("CORVANE_TIME_SCALE=30");
    // The shell closes both streams and becomes the program.
    Program run(
        "/bin/sh",
        {"-c", "exec \"$0\" \"$@\" <&- >&-", CORVANE_HEADLESS_PATH, "--game-folder", game, doc},
        environment);
    // Standard output is gone: the console is read in the run's console log.
    const auto consoleLog = [&] {
        const std::string err = run.err();
        const auto at = err.find("console log: ");
        if (at == std::string::npos) return std::string();
        const auto from = at + std::string("console log: ").size();
        return test::readFile(err.substr(from, err.find('\n', from) - from));
    };
    ASSERT_TRUE(run.until(
        [&] { return consoleLog().find("!bots 7 connected\n") != std::string::npos; }, 60s))
        << run.err();
    EXPECT_THAT(consoleLog(), HasSubstr("/quit connected\n"));
    const auto polls = [&] {
        const std::string sent = test::readFile(received);
        std::size_t count = 0;
        for (auto at = sent.find(" status\n"); at != std::string::npos;
             at = sent.find(" status\n", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t before = polls();
    ASSERT_TRUE(run.until([&] { return polls() >= before + 2; }, 60s)) << run.err();
    const std::string sent = test::readFile(received);
    EXPECT_THAT(sent, Not(HasSubstr("quit connected")));
    EXPECT_THAT(sent, Not(HasSubstr("bot_minplayers 7")));
    EXPECT_TRUE(run.running());
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
}

#ifdef CORVANE_DESKTOP_PATH
// --help and --version answer and end without a display, as over ssh.
TEST_F(HeadlessE2E, TheDesktopProgramAnswersHelpAndVersionWithoutADisplay) {
    for (const char* option : {"--help", "--version"}) {
        Program desktop("/bin/sh",
                        {"-c", "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec \"$0\" \"$1\"",
                         CORVANE_DESKTOP_PATH, option},
                        env());
        EXPECT_EQ(desktop.wait(30s), 0) << option << ": " << desktop.err();
        EXPECT_THAT(desktop.out(),
                    HasSubstr(std::string_view(option) == "--help" ? "Usage: corvane [DOCUMENT]"
                                                                   : "corvane "))
            << option;
        EXPECT_EQ(desktop.err(), "") << option;
    }
}

// The desktop program started the same way has the two streams on /dev/null once it runs,
// not descriptors of its own.
TEST_F(HeadlessE2E, TheDesktopProgramStartedWithStandardStreamsClosedHasThemOnDevNull) {
    auto environment = env();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    Program desktop("/bin/sh", {"-c", "exec \"$0\" <&- >&-", CORVANE_DESKTOP_PATH}, environment);
    const std::string fds = "/proc/" + std::to_string(desktop.pid()) + "/fd";
    const auto open = [&] {
        std::error_code ignored;
        return std::distance(std::filesystem::directory_iterator(fds, ignored),
                             std::filesystem::directory_iterator());
    };
    // Once the toolkit has opened descriptors of its own, the program is well past main's
    // first lines.
    ASSERT_TRUE(desktop.until([&] { return open() >= 8; }, 60s)) << desktop.err();
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/0", ignored), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/1", ignored), "/dev/null");
    desktop.signal(SIGKILL);
    desktop.wait(10s);
}
#endif

// The grace period of a server that ignores "quit" (case name, then what it takes).
struct StubbornRun {
    const char* name;
    // Placed in front of the game folder and the document on the command line.
    std::vector<std::string> options;
    std::vector<std::string> environment;
    // Whether a SIGINT follows the SIGTERM, once the first "quit" has been logged.
    bool secondSignal;
    std::size_t minQuits;          // "quit" lines it was sent
    std::chrono::seconds atLeast;  // from the first signal to the exit ...
    std::chrono::seconds within;   // ... and at most
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Without
// it a failure would show the struct as raw bytes.
void PrintTo(const StubbornRun& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in Test a second time.
class HeadlessStubborn : public HeadlessE2E, public ::testing::WithParamInterface<StubbornRun> {};

TEST_P(HeadlessStubborn, IsStoppedAfterItsGracePeriodAndTheRunEndsInOrder) {
    const StubbornRun& c = GetParam();
    document({{"serverName", "Stubborn"}, {"enableServMess", "0"}});
    auto environment = env();
    environment.push_back("STANDIN_IGNORE_QUIT=-1");
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--game-folder", game, doc});
    Program run(CORVANE_HEADLESS_PATH, args, environment);
    // The signal has to meet a running server: sent earlier it would test an interrupted launch
    // and not the grace period.
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("status: The server is running.") != std::string::npos; }, 20s))
        << run.err();
    // Taken before the signal is sent, so the measured time includes the whole grace period and
    // cannot come out shorter than it.
    const auto start = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    if (c.secondSignal) {
        // The second signal may cut the grace short at once. Waiting for the first "quit" in the
        // log makes sure that it arrives during the grace and not before it.
        ASSERT_TRUE(run.until(
            [&] { return test::readFile(received).find(" quit\n") != std::string::npos; }, 10s));
        run.signal(SIGINT);
    }
    // Status 5 tells that the server had to be stopped. The wait is 5 seconds longer than the
    // limit, so a run that is slightly late still ends and fails on the time check below, with its
    // status known.
    EXPECT_EQ(run.wait(c.within + 5s), 5) << run.err();
    EXPECT_LE(std::chrono::steady_clock::now() - start, c.within);
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
    const std::string out = run.out();
    // Only the end of the notice is matched, because the seconds in front of it differ from case
    // to case. It has to come before the line about the server going down.
    const auto notice = out.find(" s: stopped it.");
    ASSERT_NE(notice, std::string::npos) << out;
    EXPECT_LT(notice, out.find("Please wait, server is going down..."));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    // It was asked, and kept being asked while the grace lasted.
    const std::string log = test::readFile(received);
    // Counts the logged "quit" lines. The leading space and the line break keep longer commands
    // and words out of the count.
    std::size_t quits = 0;
    for (auto at = log.find(" quit\n"); at != std::string::npos; at = log.find(" quit\n", at + 1))
        ++quits;
    EXPECT_GE(quits, c.minQuits) << log;
}

// The first case needs two "quit" lines within 2 seconds, so asking once is not enough. The second
// sets an hour's grace and must still end within 10 seconds, which only the second signal can
// bring about; it also uses the spelling with "=". In the third, 1 second of grace plus the 10
// seconds before SIGKILL make the lower bound of 11.
INSTANTIATE_TEST_SUITE_P(
    Grace, HeadlessStubborn,
    ::testing::Values(
        StubbornRun{"TwoSeconds", {"--stop-timeout", "2"}, {}, false, 2, 2s, 10s},
        StubbornRun{"SecondSignalEndsTheGrace", {"--stop-timeout=3600"}, {}, true, 1, 0s, 10s},
        // SIGKILL comes 10 s after the SIGTERM it ignored.
        StubbornRun{"IgnoresSigtermUntilKilled",
                    {"--stop-timeout", "1"},
                    {"STANDIN_IGNORE_SIGTERM=1"},
                    false,
                    1,
                    11s,
                    20s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessE2E, AStopTimeoutOutOfRangeIsAUsageError) {
    document({{"serverName", "Never run"}});
    // 0 and 3601 lie just outside the accepted range; the grace period cases above use 1 and 3600
    // successfully. The last value is no number at all.
    for (const char* value : {"0", "3601", "soon"}) {
        Program run(CORVANE_HEADLESS_PATH, {"--stop-timeout", value, "--game-folder", game, doc},
                    env());
        EXPECT_EQ(run.wait(10s), 2) << value;
        EXPECT_THAT(run.err(), HasSubstr("--stop-timeout"));
    }
    EXPECT_FALSE(std::filesystem::exists(received));
}

// A server the system refuses to run never started: exit 1 with the reason, not 3.
TEST_F(HeadlessE2E, AServerThatCannotBeExecutedGivesExitOneWithTheReason) {
    document({{"serverName", "Broken"}});
    struct Case {
        std::string contents;
        std::string reason;
    };
    // The first script exists but its interpreter does not, and the system reports that as a
    // missing file, so the message has to mention the interpreter. The second has the ELF magic
    // and then garbage; its literal is split because E is a hexadecimal digit and would otherwise
    // join the \x7f escape. The third has no "#!" line: execvp would hand such a file to the
    // shell, but here it must count as a failure.
    for (const Case& c : {Case{"#!/nonexistent/interpreter\necho hello\n", "interpreter"},
                          Case{std::string("\x7f"
                                           "ELF\x02\x01\x01garbage garbage garbage"),
                               "exec format error"},
                          Case{"just some text, no program at all\n", "exec format error"}}) {
        std::filesystem::remove(game + "/mohaab_server");
        // The new file is made executable below, so that the refusal comes from its contents and
        // not from its permissions.
        test::writeFile(game + "/mohaab_server", c.contents);
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
        EXPECT_EQ(run.wait(30s), 1) << run.err();
        EXPECT_THAT(run.err(), HasSubstr("mohaab_server could not be started: "));
        EXPECT_THAT(run.err(), HasSubstr(c.reason));
        // A launch that fails must leave no configuration file behind either.
        EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    }
}

// Nobody reads the console: a 100 MB flood fills the pipe and the queue, and still a
// SIGTERM shuts the server down in order and Corvane ends.
TEST_F(HeadlessE2E, AStandardOutputNobodyReadsNeverKeepsTheRunFromEnding) {
    document({{"serverName", "Unread"}, {"enableServMess", "0"}});
    auto environment = env();
    environment.push_back("STANDIN_FLOOD_BYTES=100000000");
    // The grace of 600 seconds is far longer than the 120 seconds allowed for the exit. Status 0
    // within that time therefore means that the server obeyed "quit", and not that it was stopped
    // when its grace ran out, which would give 5.
    Program run(CORVANE_HEADLESS_PATH, {"--stop-timeout", "600", "--game-folder", game, doc},
                environment, {}, false);
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("status: The server is running.") != std::string::npos; }, 20s))
        << run.err();
    // The flood is under way: the server has not read its first command yet.
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(120s), 0) << run.err();
    const std::string err = run.err();
    // With standard output unread, the order of events is taken from standard error: the request
    // first, then the server reported as down.
    const auto asked = err.find("SIGTERM: shutting the server down");
    const auto down = err.find("status: The server is not running.");
    ASSERT_NE(asked, std::string::npos) << err;
    ASSERT_NE(down, std::string::npos) << err;
    EXPECT_LT(asked, down);
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    EXPECT_THAT(test::readFile(received), HasSubstr(" quit\n"));
}

// A real poll comes 30 seconds after the start: this run lasts one poll.
TEST_F(HeadlessE2E, ARunThatPollsAnnouncesKicksAndBansEndsCleanlyOnSigterm) {
    // Learn a human's address from the deterministic stand-in, to ban it in the document.
    std::string banned;
    {
        test::writeFile(game + "/main/corvanebrk.cfg", "map \"obj/mp_palermo_obj\"\n");
        // Uses the same seed and number of humans as the real run below, so an address learned
        // here turns up there again.
        Program probe(CORVANE_STANDIN_PATH, {"+exec", "corvanebrk.cfg"}, env(), game);
        ASSERT_TRUE(
            probe.until([&] { return probe.out().find("Loading map") != std::string::npos; }, 10s));
        probe.type("status");
        ASSERT_TRUE(probe.until([&] { return probe.out().find(" 10.") != std::string::npos; }, 10s))
            << probe.out();
        // One copy of the output is searched and cut, so that the positions found belong to the
        // same text.
        const std::string listing = probe.out();
        const auto at = listing.find(" 10.");
        ASSERT_NE(at, std::string::npos) << listing;
        banned = listing.substr(at + 1, listing.find(':', at) - at - 1);
        probe.type("quit");
        probe.wait(10s);
        std::filesystem::remove(game + "/main/corvanebrk.cfg");
    }
    // The probe logged its own commands, "quit" among them, and the checks below must see only
    // what the supervised run sends.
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
    // Rows are found by a line break, the number and a colon. Row 2 is awaited because row 1 may
    // not be one that can be banned.
    ASSERT_TRUE(run.until([&] { return run.err().find("\n2: ") != std::string::npos; }, 10s));
    // Row 1 may be the kicked player; ban a row whose name is not a marker.
    const std::string err = run.err();
    // Stops at the first row that is neither a kicked player, a bot nor the banned address. The
    // line break in front of the number keeps "1: " from matching inside "11: ".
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
    // The number refers to the listing just printed by "!players".
    run.type("!ban " + std::to_string(row));
    ASSERT_TRUE(
        run.until([&] { return run.err().find("server: BANNED: ") != std::string::npos; }, 10s))
        << run.err();

    run.signal(SIGTERM);
    // A second signal ends the grace period, but the first "quit" is always sent: a server
    // that obeys it is gone before it would be stopped.
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 0) << run.err();
    EXPECT_THAT(run.out(), HasSubstr("Please wait, server is going down..."));
    EXPECT_THAT(run.err(), HasSubstr("the bans of this run were written to"));
    EXPECT_FALSE(std::filesystem::exists(game + "/main/corvanebrk.cfg"));
    // The document is read back with the program's own reader, so the check is on the parsed list
    // and not on the file's layout.
    const auto contents = readDocumentFile(doc);
    ASSERT_TRUE(contents && contents->banList);
    const auto& bans = *contents->banList;
    // At least the address from the document and the one banned by command. The old one has to
    // stay in front and the new one to be added behind it, so writing back extends the list and
    // does not replace it.
    ASSERT_GE(bans.size(), 2u);
    EXPECT_EQ(bans.front(), banned);
    EXPECT_NE(bans.back(), banned);
}

// Permissions do not stop root, so the document's folder fails by being replaced by a
// file while the server runs: the bans must then be on standard error and in a file.
TEST_F(HeadlessE2E, BansThatCannotBeWrittenBackAreReportedAndKeptInTheStateFolder) {
    std::filesystem::create_directories(dir.file("documents"));
    doc = dir.file("documents/server.corvanebrk");
    document({{"serverName", "Kept bans"}, {"enableServMess", "0"}, {"leadMessEnabled", "0"}});
    const std::string before = test::readFile(doc);
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, env());
    // The first poll's count; until then the line says the game is starting.
    ASSERT_TRUE(
        run.until([&] { return run.err().find(" player(s) and ") != std::string::npos; }, 60s))
        << run.err();
    run.type("!players");
    ASSERT_TRUE(run.until([&] { return run.err().find("\n1: ") != std::string::npos; }, 10s));
    // The first row with an address: "N: num | ping | score | name | address".
    std::string address;
    int row = 1;
    for (; row <= 8 && address.empty(); ++row) {
        const std::string err = run.err();
        const auto at = err.find("\n" + std::to_string(row) + ": ");
        if (at == std::string::npos) break;
        const std::string line = err.substr(at + 1, err.find('\n', at + 1) - at - 1);
        const std::string last = line.substr(line.rfind(" | ") + 3);
        if (last.find('.') != std::string::npos) address = last.substr(0, last.find(':'));
    }
    ASSERT_FALSE(address.empty()) << run.err();
    run.type("!ban " + std::to_string(row - 1));
    ASSERT_TRUE(
        run.until([&] { return run.err().find("server: BANNED: ") != std::string::npos; }, 10s))
        << run.err();

    std::filesystem::rename(dir.file("documents"), dir.file("moved"));
    test::writeFile(dir.file("documents"), "a file where the folder was");
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 4) << run.err();

    EXPECT_EQ(test::readFile(dir.file("moved/server.corvanebrk")), before);
    EXPECT_THAT(run.err(), HasSubstr("corvane: the banned addresses: " + address + "\n"));
    std::vector<std::filesystem::path> kept;
    std::error_code missing;
    // Beside the folder of the console logs.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("state/corvane"), missing)) {
        if (e.is_regular_file()) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_THAT(kept[0].filename().string(), ::testing::StartsWith("server.corvanebrk.bans-"));
    EXPECT_EQ(test::readFile(kept[0].string()), address + "\n");
    EXPECT_THAT(run.err(), HasSubstr("corvane: they were kept in " + kept[0].string() + "\n"));
}

}  // namespace
}  // namespace corvane
