// A headless run administered through its control socket, as a service's administrator
// would: ctl, attach on a terminal, and list, each the real program against the real run of
// the stand-in server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <filesystem>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "control/ControlProtocol.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Program = test::SpawnedProgram;
using test::until;
using ::testing::HasSubstr;
using ::testing::Not;

// ctl's output and exit status.
struct Ctl {
    // Stays -1 until ctl() stores what the wait for the client returned, so a result that was
    // never filled in cannot pass for exit status 0.
    int status = -1;
    std::string out;
    std::string err;
};

class ControlE2E : public ::testing::Test {
  protected:
    ControlE2E() {
        // The game folder and the runtime directory have to exist before a run starts. The
        // "corvane" folder below the runtime directory is left for the program to make. Mode 0700
        // is what the XDG rules ask of a runtime directory.
        test::makeStandinGameFolder(game);
        ::mkdir(runtime.c_str(), 0700);
    }
    ~ControlE2E() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            // Many entries of /proc are not processes, and some processes end or deny access while
            // the loop runs. The error code turns these into entries to skip instead of
            // exceptions.
            const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ignored);
            // The name is converted to a number only after its cwd link matched, so entries such
            // as "meminfo" never reach stoi, which would throw on them.
            if (!ignored && cwd == game) ::kill(std::stoi(entry.path().filename()), SIGKILL);
            ignored.clear();
        }
    }

    // Writes a document whose messages are off and whose ban list is empty. The tests lean on
    // both: the status shows the line about waiting for the first message, and after a ban the
    // list must hold that one address. The assertion here returns from this helper alone; the test
    // itself goes on.
    void document(const std::string& path, const std::string& name) {
        const test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"serverName", name},
            {"isOnlineServer", std::string("0")},
            {"enableServMess", std::string("0")},
            {"leadMessEnabled", std::string("0")},
            {"banList", std::vector<std::string>{}},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"}}};
        const auto written = test::pythonWrites(path, entries, false);
        ASSERT_TRUE(written.ok) << written.output;
    }

    // Used for runs and clients alike, which is how a client given only the name "server" reaches
    // the right socket. The restart test replaces the entry "STANDIN_HUMANS=4" by its exact text,
    // so a change of the number here has to be made there too.
    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + dir.file("config"),
                "XDG_RUNTIME_DIR=" + runtime,
                "STANDIN_LOG=" + received,
                "STANDIN_MAP_DELAY_MS=0",
                "STANDIN_STEP_MS=0",
                "STANDIN_HUMANS=4",
                "STANDIN_SEED=7"};
    }

    // Returns as soon as the program is started, so a caller waits with waitForRunning or
    // waitForPlayers before using it. Extra options go before the document: {"--socket", P} gives
    // "--game-folder G --socket P DOC".
    std::unique_ptr<Program> startRun(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--game-folder", game};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(doc);
        return std::make_unique<Program>(CORVANE_HEADLESS_PATH, args, env());
    }

    // Enough for tests that need the run and its socket but no player rows; those that kick, ban
    // or list players need waitForPlayers.
    static void waitForRunning(Program& run) {
        ASSERT_TRUE(run.until(
            [&] { return run.err().find("status: The server is running.") != std::string::npos; },
            20s))
            << run.err();
    }
    // Waits until the run's first poll (30 s after the start) has listed its players.
    static void waitForPlayers(Program& run) {
        // This text comes with the first listing of players, hence a limit of 60 s where
        // waitForRunning has 20 s.
        ASSERT_TRUE(
            run.until([&] { return run.err().find(" player(s) and ") != std::string::npos; }, 60s))
            << run.err();
    }

    // Runs one client to its end and gives back all it said: ctl({"server", "status"}) runs the
    // program with "ctl server status". The output is read after the wait, so that it is not taken
    // half written.
    Ctl ctl(const std::vector<std::string>& args) {
        std::vector<std::string> all{"ctl"};
        all.insert(all.end(), args.begin(), args.end());
        Program client(CORVANE_HEADLESS_PATH, all, env());
        Ctl result;
        result.status = client.wait(30s);
        result.out = client.out();
        result.err = client.err();
        return result;
    }

    std::string receivedLog() const { return test::readFile(received); }

    // The players the run lists, as ctl --json gives them.
    std::vector<PlayerRow> players() {
        const Ctl listed = ctl({"--json", "server", "players"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        // A reply that cannot be decoded, or that holds no player rows, gives an empty list; a
        // caller that needs rows checks the size before it indexes.
        const auto message = decodeMessage(listed.out).message;
        if (!message) return {};
        return playersFrom(message->body).value_or(std::vector<PlayerRow>{});
    }

    // Takes the blanks off both ends, so a slot listed as "  3 " can be given to ctl as "3".
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // Stays the first member: the paths below are initialised from it, and members are initialised
    // in the order of their declaration.
    test::TempDir dir;
    std::string game = dir.file("game");
    std::string doc = dir.file("server.corvanebrk");
    std::string runtime = dir.file("runtime");
    // The name "server" comes from the document's file name, server.corvanebrk, and is the one the
    // clients are given. The member hides the system call of the same name inside the fixture, so
    // that one is written ::socket.
    std::string socket = runtime + "/corvane/server.sock";
    std::string received = dir.file("received.log");
};

TEST_F(ControlE2E, CtlSaysKicksBansChangesTheMapAndBotsAndQuits) {
    document(doc, "Administered");
    auto run = startRun();
    waitForPlayers(*run);
    EXPECT_THAT(run->err(), HasSubstr("the control socket is " + socket));
    struct stat st {};
    // lstat looks at the entry itself and would not follow a symbolic link. The mask leaves out
    // the bits that tell the file type.
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Ctl status = ctl({"server", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("phase: running\n"));
    EXPECT_THAT(status.out, HasSubstr("name: Administered\n"));
    // The run's messages are off: its line still says it waits for the first.
    EXPECT_THAT(status.out, HasSubstr("message: [Waiting to send first message.]\n"));

    EXPECT_EQ(ctl({"server", "say", "hello", "from", "ctl"}).status, 0);
    ASSERT_TRUE(
        until([&] { return receivedLog().find("say hello from ctl") != std::string::npos; }, 10s))
        << receivedLog();

    // Two humans of the table: one kicked, one banned, each by its slot.
    std::vector<PlayerRow> humans;
    // Bots and rows whose address has no dot are passed over, because the ban is checked later by
    // the player's address.
    for (const PlayerRow& row : players()) {
        if (!row.isBot() && row.address.find('.') != std::string::npos) humans.push_back(row);
    }
    ASSERT_GE(humans.size(), 2u);
    const std::string kicked = trimmed(humans[0].num);
    const std::string banned = trimmed(humans[1].num);
    // Taken from the listing made before the ban, to be compared with the document once the run is
    // over.
    const std::string bannedAddress = humans[1].address;
    const Ctl kick = ctl({"server", "kick", kicked});
    EXPECT_EQ(kick.status, 0) << kick.err;
    ASSERT_TRUE(
        until([&] { return receivedLog().find("clientkick " + kicked) != std::string::npos; }, 10s))
        << receivedLog();
    const Ctl ban = ctl({"server", "ban", banned});
    EXPECT_EQ(ban.status, 0) << ban.err;
    ASSERT_TRUE(
        run->until([&] { return run->err().find("server: BANNED: ") != std::string::npos; }, 10s))
        << run->err();
    // A slot nobody has is refused by ctl itself, with nothing sent.
    const Ctl nobody = ctl({"server", "kick", "77"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_THAT(nobody.err, HasSubstr("no player has the slot 77"));

    EXPECT_EQ(ctl({"server", "map", "dm/mohdm1"}).status, 0);
    ASSERT_TRUE(
        until([&] { return receivedLog().find("map dm/mohdm1") != std::string::npos; }, 10s))
        << receivedLog();
    const Ctl unknown = ctl({"server", "map", "obj/nowhere"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(unknown.err, HasSubstr("not among the available maps"));
    EXPECT_EQ(ctl({"server", "bots", "2"}).status, 0);
    ASSERT_TRUE(
        until([&] { return receivedLog().find("bot_minplayers 2") != std::string::npos; }, 10s))
        << receivedLog();
    // The exit status tells the refusals apart: 1 for a value that is refused, 6 for a name with
    // no run behind it, as also after the quit below, and 2 for a command that ctl does not know.
    EXPECT_EQ(ctl({"server", "bots", "-1"}).status, 1);
    EXPECT_EQ(ctl({"nosuch", "status"}).status, 6);
    EXPECT_EQ(ctl({"server", "frobnicate"}).status, 2);

    // Every command is recorded with the client that gave it.
    const std::string err = run->err();
    EXPECT_THAT(err, HasSubstr("] say hello from ctl\n"));
    EXPECT_THAT(err, HasSubstr("] kick slot " + kicked + " ("));
    EXPECT_THAT(err, HasSubstr("] ban slot " + banned + " ("));
    EXPECT_THAT(err, HasSubstr("[ctl uid " + std::to_string(::geteuid()) + " pid "));

    // quit --wait answers once the run has ended and its bans are in the document.
    const Ctl quit = ctl({"server", "quit", "--wait"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    // Read only after quit --wait has returned, since the bans are written as the run ends. The
    // exact match also shows that the kicked player was not added.
    const auto contents = readDocumentFile(doc);
    ASSERT_TRUE(contents && contents->banList);
    EXPECT_THAT(*contents->banList, ::testing::ElementsAre(bannedAddress));
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    EXPECT_THAT(run->err(), HasSubstr("the bans of this run were written to"));
    EXPECT_NE(::lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(ctl({"server", "status"}).status, 6);
}

TEST_F(ControlE2E, AttachIsATerminalOnTheRunThatDetachesWithoutTouchingIt) {
    document(doc, "Attached");
    auto run = startRun();
    waitForPlayers(*run);
    // Attach gets a terminal here, so that the control characters pressed later act as keys and
    // not as plain input.
    Program attach(Program::OnTerminal{}, CORVANE_HEADLESS_PATH, {"attach", "server"}, env());
    ASSERT_TRUE(attach.until(
        [&] { return attach.out().find("Ctrl+D or Ctrl+C detaches") != std::string::npos; }, 10s))
        << attach.out();
    // The console the run keeps comes first: the stand-in's map loading is in it.
    ASSERT_TRUE(attach.until(
        [&] { return attach.out().find("obj/mp_palermo_obj") != std::string::npos; }, 10s))
        << attach.out();
    // The status lines include the message line the players see.
    ASSERT_TRUE(attach.until(
        [&] {
            return attach.out().find("message: [Waiting to send first message.]") !=
                   std::string::npos;
        },
        10s))
        << attach.out();

    // The leading sign decides what a typed line means: "!" is a command to attach, "/" sends the
    // rest to the server's console, and a line with neither is said to the players.
    attach.type("!players");
    ASSERT_TRUE(attach.until([&] { return attach.out().find("\n2: ") != std::string::npos; }, 10s))
        << attach.out();
    attach.type("hello from attach");
    ASSERT_TRUE(until(
        [&] { return receivedLog().find("say hello from attach") != std::string::npos; }, 10s));
    // What the server answers comes back as console text.
    attach.type("/status");
    ASSERT_TRUE(until([&] { return receivedLog().find(" status\n") != std::string::npos; }, 10s));
    // Here the number is a row of the !players list, whereas ctl's kick takes a slot.
    attach.type("!kick 99");
    ASSERT_TRUE(attach.until(
        [&] { return attach.out().find("there is no row 99 (see !players)") != std::string::npos; },
        10s));

    // Ctrl+C detaches; the run goes on.
    attach.press("\x03");
    EXPECT_EQ(attach.wait(10s), 0) << attach.out();
    EXPECT_THAT(attach.out(), HasSubstr("detached; the server goes on"));
    EXPECT_TRUE(run->running());
    EXPECT_EQ(ctl({"server", "status"}).status, 0);

    // So does Ctrl+D, and a second client meanwhile.
    Program second(Program::OnTerminal{}, CORVANE_HEADLESS_PATH, {"attach", "server"}, env());
    ASSERT_TRUE(second.until(
        [&] { return second.out().find("Ctrl+D or Ctrl+C detaches") != std::string::npos; }, 10s));
    second.press("\x04");
    EXPECT_EQ(second.wait(10s), 0) << second.out();
    EXPECT_TRUE(run->running());
    EXPECT_THAT(run->err(), Not(HasSubstr("shutting the server down")));

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
}

TEST_F(ControlE2E, ListShowsTheRunsThatAnswerAndBridgeRelaysOne) {
    document(doc, "Listed");
    auto run = startRun();
    waitForRunning(*run);
    // A socket whose run has gone and a file that only looks like a socket.
    {
        // Binding creates the socket's file and closing the descriptor does not remove it, which
        // leaves a path where nobody listens. The folder is there because the run, already waited
        // for, made it.
        const std::string stale = runtime + "/corvane/gone.sock";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // string::copy adds no terminator; the zero-initialised address supplies it.
        stale.copy(address.sun_path, stale.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        test::writeFile(runtime + "/corvane/notes.sock", "not a socket");
    }
    Program list(CORVANE_HEADLESS_PATH, {"list"}, env());
    EXPECT_EQ(list.wait(10s), 0) << list.err();
    // Comparing the whole output also proves that the two false entries are left out. Each column
    // is as wide as its longest entry plus two blanks: "server" makes the first 8 wide, "running"
    // the second 9.
    EXPECT_EQ(list.out(), "NAME    PHASE    DOCUMENT\nserver  running  " + doc + "\n");
    Program json(CORVANE_HEADLESS_PATH, {"list", "--json"}, env());
    EXPECT_EQ(json.wait(10s), 0);
    EXPECT_EQ(json.out(),
              "{\"document\":\"" + doc + "\",\"name\":\"server\",\"phase\":\"running\"}\n");

    // The bridge relays the protocol as it is, for a client at the other end of ssh.
    Program bridge(CORVANE_HEADLESS_PATH, {"bridge", "server"}, env());
    bridge.type(R"({"id":"over ssh","request":"hello"})");
    ASSERT_TRUE(bridge.until([&] { return bridge.out().find('\n') != std::string::npos; }, 10s));
    const auto hello = decodeMessage(bridge.out()).message;
    ASSERT_TRUE(hello);
    // The id is kept as its JSON text, quotes included, so the 8 characters sent come back as 10.
    EXPECT_EQ(hello->id, "\"over ssh\"");
    // The program's instance: random, so only its form is known here.
    const auto read = helloFrom(hello->body);
    ASSERT_TRUE(read && read->instance) << hello->body;
    EXPECT_THAT(*read->instance, ::testing::MatchesRegex("[0-9a-f]{16}"));
    // The instance is compared with itself, its form having been checked above, so this line tests
    // the other fields.
    EXPECT_EQ(read, (HelloInfo{1, doc, "running", "Listed", read->instance}));
    // The end of its input is what ends the bridge, with status 0.
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(10s), 0) << bridge.err();

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
    Program none(CORVANE_HEADLESS_PATH, {"list"}, env());
    EXPECT_EQ(none.wait(10s), 0);
    // With no run to show, not even the heading is printed, and the status is still 0.
    EXPECT_EQ(none.out(), "");
}

TEST_F(ControlE2E, TheSocketStaysAcrossARestart) {
    document(doc, "Restarted");
    auto environment = env();
    // Nobody on the server: the restart needs no minute of warning.
    std::replace(environment.begin(), environment.end(), std::string("STANDIN_HUMANS=4"),
                 std::string("STANDIN_HUMANS=0"));
    Program run(CORVANE_HEADLESS_PATH, {"--game-folder", game, doc}, environment);
    waitForRunning(run);
    const Ctl restart = ctl({"server", "restart"});
    EXPECT_EQ(restart.status, 0) << restart.err;
    ASSERT_TRUE(run.until(
        [&] { return run.err().find("restart: the server is started again") != std::string::npos; },
        60s))
        << run.err();
    ASSERT_TRUE(until(
        [&] {
            // Both lines are needed: "phase: running" was already true before the restart, and the
            // count shows that this is the server started after it.
            const Ctl status = ctl({"server", "status"});
            return status.out.find("phase: running\n") != std::string::npos &&
                   status.out.find("restarts: 1\n") != std::string::npos;
        },
        30s));
    EXPECT_THAT(run.err(), HasSubstr("] restart\n"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(30s), 0) << run.err();
}

TEST_F(ControlE2E, ASecondRunOfTheDocumentEndsAndTheFirstGoesOn) {
    document(doc, "Only one");
    auto run = startRun();
    waitForRunning(*run);
    auto second = startRun();
    // Both runs come from the same document and so want the same socket. The first is waited for
    // before the second starts, which settles which of them has to give way.
    EXPECT_EQ(second->wait(20s), 1);
    EXPECT_THAT(second->err(), HasSubstr("a run of server already listens on " + socket));
    EXPECT_EQ(ctl({"server", "status"}).status, 0);

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
}

TEST_F(ControlE2E, ADocumentNameThatCannotNameASocketRunsWithoutOneUnlessGivenAPath) {
    // Set before startRun, which passes this member on. The blank in the name is what rules out a
    // socket named after the document.
    doc = dir.file("my server.corvanebrk");
    document(doc, "Spaced");
    auto run = startRun();
    waitForRunning(*run);
    EXPECT_THAT(run->err(), HasSubstr("so this run has no control socket (--socket PATH gives "
                                      "it one)"));
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();

    const std::string path = dir.file("spaced.sock");
    auto given = startRun({"--socket", path});
    waitForRunning(*given);
    // The path decides which run is reached; the name "spaced" need not match the document, which
    // is called "my server".
    const Ctl status = ctl({"--socket", path, "spaced", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("phase: running"));
    given->signal(SIGTERM);
    EXPECT_EQ(given->wait(30s), 0) << given->err();
}

}  // namespace
}  // namespace corvane
