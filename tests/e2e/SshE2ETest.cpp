// A headless run reached over ssh, as the desktop reaches a service on another machine: a
// real OpenSSH server on 127.0.0.1 started by the test (its own key, known_hosts and -F
// configuration), the system's ssh client, and the real run of the stand-in server. Where
// no sshd can run here the tests say why and are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "IndependentPlist.h"
#include "SpawnedProgram.h"
#include "TempDir.h"
#include "TestSshServer.h"
#include "common/BuildConfig.h"
#include "control/SshLink.h"

namespace corvane {

// Sits in corvane itself, because argument-dependent lookup does not search the unnamed namespace
// nested in it. With it, a failed ElementsAre over runs prints name, phase and document in place
// of raw bytes.
static void PrintTo(const ListedRun& run, std::ostream* os) {
    *os << "{" << run.name << ", " << run.phase << ", " << run.document << "}";
}

namespace {

using namespace std::chrono_literals;
using Program = test::SpawnedProgram;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SshE2E : public ::testing::Test {
  protected:
    SshE2E() {
        std::filesystem::create_directories(game + "/main");
        std::filesystem::copy_file(CORVANE_STANDIN_PATH, game + "/mohaab_server");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        ::mkdir(runtime.c_str(), 0700);
    }

    // Comes before startRun, which passes this path on its command line. The ASSERT needs a void
    // function and leaves only this one: a failed write marks the test as failed but does not stop
    // its body.
    void document() {
        const test::PlistEntries entries{
            {"corvaneversion", std::string(build::versionString)},
            {"serverName", std::string("Over ssh")},
            {"isOnlineServer", std::string("0")},
            {"enableServMess", std::string("0")},
            {"leadMessEnabled", std::string("0")},
            {"banList", std::vector<std::string>{}},
            {"selectedMaps", std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"}}};
        const auto written = test::pythonWrites(doc, entries, false);
        ASSERT_TRUE(written.ok) << written.output;
    }

    // The runtime directory is the one startSshd hands to the ssh server, so that commands
    // arriving over ssh look for runs where this one is.
    std::unique_ptr<Program> startRun() {
        return std::make_unique<Program>(
            CORVANE_HEADLESS_PATH, std::vector<std::string>{"--game-folder", game, doc},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + dir.file("config"),
                                     "XDG_RUNTIME_DIR=" + runtime, "STANDIN_LOG=" + received,
                                     "STANDIN_MAP_DELAY_MS=0", "STANDIN_STEP_MS=0",
                                     "STANDIN_HUMANS=4", "STANDIN_SEED=7"});
    }

    // Returns an object even when no sshd could start. Each test checks ok() in its own body,
    // since GTEST_SKIP returns only from the function it stands in.
    std::unique_ptr<test::TestSshServer> startSshd() {
        auto server = std::make_unique<test::TestSshServer>(
            std::filesystem::path(CORVANE_HEADLESS_PATH).parent_path().string(), runtime);
        if (!server->ok())
            std::fprintf(stderr, "no sshd for this test: %s\n", server->why().c_str());
        return server;
    }

    // An address that does not parse gives a default SshHost here, not a failure; the first test
    // compares the port to catch that.
    static SshHost hostOf(const test::TestSshServer& server) {
        return parseSshHost(server.address()).host.value_or(SshHost{});
    }

    std::string receivedLog() const { return test::readFile(received); }

    template <typename F>
    static bool until(F done, std::chrono::seconds timeout) {
        // The condition is tried before the deadline is looked at, so it runs at least once. With
        // 20 ms between tries, a 10 s timeout allows about 500 of them.
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // The processes of this namespace whose command line holds the words.
    static int processesRunning(const std::string& words) {
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::string line = test::readFile(entry.path().string() + "/cmdline");
            // The kernel separates the arguments with NUL bytes:
            // "corvane-headless\0bridge\0server\0" must become "corvane-headless bridge server "
            // before a search for words with spaces can match.
            std::replace(line.begin(), line.end(), '\0', ' ');
            if (line.find(words) != std::string::npos) ++count;
        }
        return count;
    }

    // Declared first because the paths below are built from it. As a fixture member it also
    // outlives the programs a test holds in local variables.
    test::TempDir dir;
    std::string game = dir.file("game");
    // The stem is the name the run is listed and opened under: server.corvanebrk gives "server".
    std::string doc = dir.file("server.corvanebrk");
    std::string runtime = dir.file("runtime");
    std::string received = dir.file("received.log");
};

TEST_F(SshE2E, ARunIsListedAttachedKickedAndLeftRunning) {
    auto sshd = startSshd();
    if (!sshd->ok()) GTEST_SKIP() << sshd->why();
    document();
    auto run = startRun();
    // Waits for the run to report its player count, so that the listing finds it in the running
    // phase and the later players request has rows to return.
    ASSERT_TRUE(
        run->until([&] { return run->err().find(" player(s) and ") != std::string::npos; }, 60s))
        << run->err();
    const SshOptions options{"ssh", sshd->clientConfig()};
    const SshHost host = hostOf(*sshd);
    ASSERT_EQ(host.port, sshd->port());

    const RunList list = listRunsOverSsh(options, host, Clock::now() + 30s);
    EXPECT_EQ(list.error, "") << sshd->log();
    EXPECT_THAT(list.runs, ElementsAre(ListedRun{"server", "running", doc}));

    SshLink::Opened opened = SshLink::open(options, host, "server", Clock::now() + 30s);
    ASSERT_TRUE(opened.link && opened.connection) << opened.error << "\n" << sshd->log();
    EXPECT_TRUE(opened.hello.instance);
    // The instance cannot be known beforehand, so it is copied from the answer itself; the line
    // above demands that there is one.
    EXPECT_EQ(opened.hello, (HelloInfo{1, doc, "running", "Over ssh", opened.hello.instance}));
    // The client takes over the connection, while the link stays in opened to be closed at the
    // end.
    ControlClient client(std::move(*opened.connection));
    opened.connection.reset();
    ControlRequest players;
    players.kind = RequestKind::players;
    const auto listed = client.call(players, Clock::now() + 30s);
    ASSERT_EQ(listed.kind, ControlClient::Answer::Kind::answered);
    const auto rows = playersFrom(listed.message.body);
    ASSERT_TRUE(rows);
    const auto human = std::find_if(rows->begin(), rows->end(), [](const PlayerRow& row) {
        return !row.isBot() && row.address.find('.') != std::string::npos;
    });
    ASSERT_NE(human, rows->end());
    std::string slot = human->num;
    // The number may be padded, and the log is searched for it bare: " 3 " becomes "3 ", then "3".
    // The kick request below still sends it as listed.
    slot.erase(0, slot.find_first_not_of(' '));
    slot.erase(slot.find_last_not_of(' ') + 1);

    ControlRequest kick;
    kick.kind = RequestKind::kick;
    kick.player = {human->num, human->name, human->address};
    const auto kicked = client.call(kick, Clock::now() + 30s);
    ASSERT_EQ(kicked.kind, ControlClient::Answer::Kind::answered);
    EXPECT_TRUE(kicked.message.ok) << kicked.message.error;
    // The answer to the kick can arrive before the server has logged the command, hence the
    // polling.
    ASSERT_TRUE(
        until([&] { return receivedLog().find("clientkick " + slot) != std::string::npos; }, 10s))
        << receivedLog();

    // Detaching ends ssh and, with its connection, the bridge on the host; the run and its
    // server go on.
    client.connection().shutdownWrite();
    opened.link->close();
    EXPECT_TRUE(opened.link->waitStatus());
    // The local ssh has ended by now, but the bridge ends on its own time once its connection
    // drops.
    EXPECT_TRUE(until([] { return processesRunning("corvane-headless bridge server") == 0; }, 20s));
    EXPECT_TRUE(run->running());
    EXPECT_THAT(run->err(), ::testing::Not(HasSubstr("shutting the server down")));
    // A fresh ssh connection shows that the run still answers others after the detach.
    const RunList after = listRunsOverSsh(options, host, Clock::now() + 30s);
    EXPECT_THAT(after.runs, ElementsAre(ListedRun{"server", "running", doc})) << after.error;

    run->signal(SIGTERM);
    EXPECT_EQ(run->wait(30s), 0) << run->err();
}

TEST_F(SshE2E, AnUnknownHostKeyFailsWithSshsMessage) {
    auto sshd = startSshd();
    if (!sshd->ok()) GTEST_SKIP() << sshd->why();
    // Only the client configuration differs from the successful case. No run is started, as ssh
    // gives up before any command reaches the host.
    const SshOptions options{"ssh", sshd->unknownHostConfig()};
    const SshLink::Opened opened =
        SshLink::open(options, hostOf(*sshd), "server", Clock::now() + 30s);
    EXPECT_FALSE(opened.link);
    EXPECT_THAT(opened.error, HasSubstr("Host key verification failed."));
    EXPECT_THAT(listRunsOverSsh(options, hostOf(*sshd), Clock::now() + 30s).error,
                HasSubstr("Host key verification failed."));
}

TEST_F(SshE2E, AKeyTheHostDoesNotTakeFailsWithoutAsking) {
    auto sshd = startSshd();
    if (!sshd->ok()) GTEST_SKIP() << sshd->why();
    const SshOptions options{"ssh", sshd->unauthorizedKeyConfig()};
    const SshLink::Opened opened =
        SshLink::open(options, hostOf(*sshd), "server", Clock::now() + 30s);
    EXPECT_FALSE(opened.link);
    // The parentheses hold the methods the server would still accept. With publickey alone there,
    // no password can be asked for.
    EXPECT_THAT(opened.error, HasSubstr("Permission denied (publickey)"));
}

TEST_F(SshE2E, NoRunOfTheNameOnTheHostSaysSo) {
    auto sshd = startSshd();
    if (!sshd->ok()) GTEST_SKIP() << sshd->why();
    const SshOptions options{"ssh", sshd->clientConfig()};
    const SshLink::Opened opened =
        SshLink::open(options, hostOf(*sshd), "server", Clock::now() + 30s);
    // Here ssh itself gets through, and the error comes from finding no run under that name.
    EXPECT_FALSE(opened.link);
    EXPECT_THAT(opened.error, HasSubstr("no run of server answers"));
    const RunList none = listRunsOverSsh(options, hostOf(*sshd), Clock::now() + 30s);
    // An empty list is a valid answer, so listing reports no error where opening a named run does.
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(none.runs.empty());
}

}  // namespace
}  // namespace corvane
