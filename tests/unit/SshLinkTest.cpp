// ssh as the way to a run on another machine: the host as typed, the exact argv, and the
// link itself against stand-ins for ssh, small scripts that do what ssh does on its pipes
// (run `corvane-headless bridge NAME`, or fail saying why) as real child processes.
#include "control/SshLink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "app/AttachTargets.h"

#include <sys/eventfd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "FakePlatform.h"
#include "ScopedEnv.h"
#include "ServedRun.h"
#include "TempDir.h"

namespace corvane {

// Shown by name when an expectation fails.
static void PrintTo(const ListedRun& run, std::ostream* os) {
    *os << "{" << run.name << ", " << run.phase << ", " << run.document << "}";
}

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// A parse gives either a host or an error text, and each case pins both. Port 0 in an SshHost
// means that no port was typed; a typed 0 is refused.
TEST(SshHostTest, HostsAreReadAsTypedAndOutsideFormsRefused) {
    struct Case {
        std::string text;
        std::optional<SshHost> host;
        std::string error;
    };
    const std::string noHost = "no host was given";
    const std::string hostChars =
        "a host name may hold only letters, digits, \".\", \"_\" and \"-\"";
    const std::string badPort = "the port must be a number from 1 to 65535";
    // The text is split at the first "@": "a@b@host" gives the user "a" and the host "b@host",
    // which fails on the host's characters and not on the user's. Blanks around the text are
    // trimmed, blanks inside it are refused.
    const std::vector<Case> cases{
        {"moh.example.org", SshHost{"", "moh.example.org", 0}, ""},
        {"admin@moh-2", SshHost{"admin", "moh-2", 0}, ""},
        {"admin@moh:2222", SshHost{"admin", "moh", 2222}, ""},
        {"10.0.0.7:22", SshHost{"", "10.0.0.7", 22}, ""},
        {"[::1]:22", SshHost{"", "::1", 22}, ""},
        {"root@[fe80::1%eth0]", SshHost{"root", "fe80::1%eth0", 0}, ""},
        {"::1", SshHost{"", "::1", 0}, ""},
        {"  host\t", SshHost{"", "host", 0}, ""},
        {"host:65535", SshHost{"", "host", 65535}, ""},
        {"", std::nullopt, noHost},
        {"   ", std::nullopt, noHost},
        {"user@", std::nullopt, noHost},
        {":22", std::nullopt, noHost},
        {"@host", std::nullopt, "the user before \"@\" is empty"},
        {"host:0", std::nullopt, badPort},
        {"host:65536", std::nullopt, badPort},
        {"host:", std::nullopt, badPort},
        {"host:22a", std::nullopt, badPort},
        {"host:-22", std::nullopt, badPort},
        {"[::1]:99999", std::nullopt, badPort},
        {"-oProxyCommand=x", std::nullopt, "a host may not begin with \"-\""},
        {"-oProxyCommand=x@host", std::nullopt, "a user may not begin with \"-\""},
        {"u@-oProxyCommand=x", std::nullopt, "a host may not begin with \"-\""},
        {"my host", std::nullopt, "a host may not hold spaces or control characters"},
        {"host\n-oProxyCommand=x", std::nullopt,
         "a host may not hold spaces or control characters"},
        {"host;reboot", std::nullopt, hostChars},
        {"a@b@host", std::nullopt, hostChars},
        {"ssh://host", std::nullopt, badPort},
        {"us$er@host", std::nullopt,
         "the user may hold only letters, digits, \".\", \"_\" and \"-\""},
        {"[::1", std::nullopt, "an address in brackets needs its closing \"]\""},
        {"[host]:22", std::nullopt, "the address in brackets is no IPv6 address"},
        {"[::1]22", std::nullopt, "only \":PORT\" may follow \"]\""},
    };
    for (const Case& c : cases) {
        const SshHostParse parsed = parseSshHost(c.text);
        EXPECT_EQ(parsed.host, c.host) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
        // What is shown again reads back as the same host.
        if (parsed.host) {
            EXPECT_EQ(parseSshHost(parsed.host->text()).host, parsed.host);
        }
    }
    // The brackets come back when a port follows an IPv6 address; "::1:2222" could not be told
    // from a longer address.
    EXPECT_EQ((SshHost{"admin", "::1", 2222}).text(), "admin@[::1]:2222");
    EXPECT_EQ((SshHost{"", "moh", 0}).text(), "moh");
}

TEST(SshHostTest, TheArgumentsAreExactlySshsOwn) {
    // BatchMode=yes keeps ssh from waiting for a password nobody can type, and -T asks for no
    // terminal, which could alter the bytes of the protocol. The "--" ends ssh's own options, so
    // what follows is read as the host and the remote command.
    EXPECT_THAT(sshArguments({}, {"", "moh", 0}, {"bridge", "main"}),
                ElementsAre("ssh", "-o", "BatchMode=yes", "-T", "--", "moh", "corvane-headless",
                            "bridge", "main"));
    // -F and -p appear only when there is a config file or a port to pass. With the port in its
    // own argument, the IPv6 address goes without brackets.
    EXPECT_THAT(
        sshArguments({"/opt/ssh", "/etc/corvane/ssh_config"}, {"admin", "::1", 2222},
                     {"list", "--json"}),
        ElementsAre("/opt/ssh", "-F", "/etc/corvane/ssh_config", "-o", "BatchMode=yes", "-T", "-p",
                    "2222", "--", "admin@::1", "corvane-headless", "list", "--json"));
}

TEST(SshHostTest, TheOptionsComeFromTheEnvironment) {
    {
        test::ScopedEnv program("CORVANE_SSH", "/opt/bin/ssh");
        test::ScopedEnv config("CORVANE_SSH_CONFIG", "/home/a/corvane_ssh");
        const SshOptions options = SshOptions::fromEnvironment();
        EXPECT_EQ(options.program, "/opt/bin/ssh");
        EXPECT_EQ(options.configFile, "/home/a/corvane_ssh");
    }
    // An empty CORVANE_SSH counts as not set and gives plain "ssh". Without CORVANE_SSH_CONFIG the
    // file name stays empty, which leaves -F out of the arguments.
    test::ScopedEnv program("CORVANE_SSH", "");
    ::unsetenv("CORVANE_SSH_CONFIG");
    const SshOptions options = SshOptions::fromEnvironment();
    EXPECT_EQ(options.program, "ssh");
    EXPECT_EQ(options.configFile, "");
}

TEST(SshHostTest, SshsMessageIsItsLastLinesWithoutControlCharacters) {
    EXPECT_EQ(sshMessage(""), "");
    EXPECT_EQ(sshMessage("Host key verification failed.\r\n"), "Host key verification failed.");
    // Four lines are kept at most, blank ones are not counted, and each is trimmed: of the five
    // lines with text here, "one" is dropped.
    EXPECT_EQ(sshMessage("one\ntwo\n\n  three  \nfour\nfive\n"), "two\nthree\nfour\nfive");
    // An escape sequence loses its escape (and a C1 control its bytes); the tab is a space.
    EXPECT_EQ(sshMessage("\x1b[2J\x1b]0;title\x07gone\tnow\xc2\x9b"
                         "1m\x7f\n"),
              "[2J]0;titlegone now1m");
    const std::string longLine(5000, 'x');
    // The text is cut at 400 bytes and then marked with an ellipsis. size() counts bytes, so the
    // length of the ellipsis is measured, not taken as 1.
    EXPECT_EQ(sshMessage(longLine).size(), 400u + std::string("…").size());
}

// A served run and stand-ins for ssh that reach it through the real headless bridge.
class SshLinkTest : public ::testing::Test {
  protected:
    // The served runs put their sockets in this folder, so it has to exist before a test starts
    // one.
    SshLinkTest() { std::filesystem::create_directories(runtime + "/corvane"); }

    // A stand-in for ssh: records its arguments, then runs the body with the arguments
    // that ssh would have run on the host ("corvane-headless ..." with the headless
    // program found here), in "$@".
    std::string standIn(const std::string& name, const std::string& body) {
        const std::string path = dir.file(name);
        // For "-o BatchMode=yes -T -p 2222 -- admin@moh corvane-headless bridge main" the loop
        // stops at "--", and "shift 3" drops that, the host and the program's name, leaving
        // "bridge main" in "$@". The exported XDG_RUNTIME_DIR leads the headless program to this
        // test's sockets. The recorded pid stays right when the body uses exec, which keeps the
        // process.
        test::writeFile(path,
                        "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > '" +
                            argsFile +
                            "'\n"
                            "echo $$ > '" +
                            pidFile +
                            "'\n"
                            "while [ \"$1\" != -- ]; do shift; done\n"
                            "shift 3\n"
                            "XDG_RUNTIME_DIR='" +
                            runtime +
                            "'\n"
                            "export XDG_RUNTIME_DIR\n" +
                            body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Without exec the bridge would be a child of the shell, and a signal sent to the recorded pid
    // would miss it.
    std::string bridgingSsh() {
        return standIn("ssh", std::string("exec '") + CORVANE_HEADLESS_PATH + "' \"$@\"");
    }
    SshOptions options(const std::string& program) const { return {program, ""}; }
    static Deadline soon() { return Clock::now() + 10s; }
    pid_t standInPid() const { return static_cast<pid_t>(std::stol(test::readFile(pidFile))); }
    // Signal 0 sends nothing and just checks that the process exists. A zombie still exists, so
    // ESRCH shows that the process has ended and has been reaped as well.
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    // dir has to stay first: the three paths below are made from it while the members are
    // initialised in order.
    test::TempDir dir;
    std::string runtime = dir.file("runtime");
    std::string argsFile = dir.file("args");
    std::string pidFile = dir.file("pid");
    const SshHost host{"admin", "moh", 2222};
};

TEST_F(SshLinkTest, TheBridgeBehindSshCarriesTheProtocol) {
    test::ServedRun run(runtime + "/corvane/main.sock", "main", "/srv/main.corvanebrk");
    run.onMain([](test::FakeRun& r) { r.table = {PlayerRow{"3", "Bob", "10", "50", "10.0.0.7"}}; });

    SshLink::Opened opened = SshLink::open(options(bridgingSsh()), host, "main", soon());
    ASSERT_TRUE(opened.link && opened.connection) << opened.error;
    EXPECT_EQ(opened.error, "");
    // The instance cannot be known beforehand. It must be there, and is then copied into the
    // expected value so that the other fields can be compared as a whole.
    EXPECT_TRUE(opened.hello.instance);
    EXPECT_EQ(opened.hello,
              (HelloInfo{1, "/srv/main.corvanebrk", "idle", "", opened.hello.instance}));
    EXPECT_EQ(test::readFile(argsFile),
              "-o\nBatchMode=yes\n-T\n-p\n2222\n--\nadmin@moh\ncorvane-headless\nbridge\nmain\n");

    // The connection moves into the client, while the link stays in opened. That lets the test
    // close the link below and watch what the client sees.
    ControlClient client(std::move(*opened.connection));
    ControlRequest players;
    players.kind = RequestKind::players;
    const auto listed = client.call(players, soon());
    ASSERT_EQ(listed.kind, ControlClient::Answer::Kind::answered);
    const auto rows = playersFrom(listed.message.body);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    ControlRequest kick;
    kick.kind = RequestKind::kick;
    kick.player = {"3", "Bob", "10.0.0.7"};
    const auto kicked = client.call(kick, soon());
    ASSERT_EQ(kicked.kind, ControlClient::Answer::Kind::answered);
    EXPECT_TRUE(kicked.message.ok) << kicked.message.error;
    // The kick request carried number, name and address; what reaches the run is the command with
    // the number "3" alone.
    run.onMain([](test::FakeRun& r) {
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].command, "kick");
        EXPECT_EQ(r.calls[0].argument, "3");
    });

    const pid_t pid = opened.link->pid();
    // close() has to leave the child reaped: a wait status is there afterwards and the pid is
    // gone.
    opened.link->close();
    EXPECT_TRUE(opened.link->waitStatus());
    EXPECT_TRUE(gone(pid));
    // The link's end is the end of ssh's pipes: the client reads the end.
    EXPECT_EQ(client.call(players, soon()).kind, ControlClient::Answer::Kind::closed);
}

TEST_F(SshLinkTest, AnSshThatFailsGivesItsOwnMessage) {
    // printf in the script turns \033 into a real escape character. The message loses that and the
    // carriage return but keeps "[31m", as sshMessage does. It goes to standard error, where ssh
    // reports its own failures.
    const std::string failing =
        standIn("ssh",
                "printf 'Warning: something\\n\\033[31mHost key verification failed.\\r\\n' >&2\n"
                "exit 255");
    const SshLink::Opened opened = SshLink::open(options(failing), host, "main", soon());
    EXPECT_FALSE(opened.link);
    EXPECT_FALSE(opened.connection);
    EXPECT_EQ(opened.error, "Warning: something\n[31mHost key verification failed.");
    EXPECT_TRUE(gone(standInPid()));

    // No run of that name on the host: the bridge says so through ssh.
    const SshLink::Opened none = SshLink::open(options(bridgingSsh()), host, "other", soon());
    // "other" is a well-formed name, so ssh is started and the refusal comes from the bridge on
    // the far side, not from the check of the name.
    EXPECT_FALSE(none.link);
    EXPECT_THAT(none.error, HasSubstr("no run of other answers"));

    // Nothing is said on standard error here, so the message is built from the exit status and the
    // host as typed.
    const std::string silent = standIn("ssh", "exit 3");
    EXPECT_EQ(SshLink::open(options(silent), host, "main", soon()).error,
              "ssh to admin@moh:2222 ended with exit status 3");
}

TEST_F(SshLinkTest, ANameThatCouldChangeTheRemoteCommandIsNeverPassed) {
    // ssh joins the remote arguments with spaces and hands them to a shell on the host, where ";"
    // or "$(...)" would take effect. The name is therefore checked before ssh is started.
    const std::string recording = bridgingSsh();
    // A name that begins with "-" would be an option of the remote corvane-headless.
    for (const std::string name :
         {"main; reboot", "../main", "--help", "-h", "", "a b", "$(id)", "main\nid"}) {
        const SshLink::Opened opened = SshLink::open(options(recording), host, name, soon());
        EXPECT_FALSE(opened.link) << name;
        EXPECT_THAT(opened.error, HasSubstr("is no run's name")) << name;
    }
    // ssh was never started.
    EXPECT_FALSE(std::filesystem::exists(argsFile));
}

TEST_F(SshLinkTest, AMissingSshSaysSo) {
    const SshLink::Opened opened =
        SshLink::open(options(dir.file("no-such-ssh")), host, "main", soon());
    EXPECT_FALSE(opened.link);
    EXPECT_EQ(opened.error,
              dir.file("no-such-ssh") + " could not be started: No such file or directory");
    // Listing starts ssh in the same way and has to report the same failure in its own result.
    EXPECT_THAT(listRunsOverSsh(options(dir.file("no-such-ssh")), host, soon()).error,
                HasSubstr("could not be started"));
}

TEST_F(SshLinkTest, AnSshThatNeverAnswersEndsByTheDeadlineEvenIgnoringSigterm) {
    // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either and
    // only SIGKILL ends it early.
    const std::string hanging = standIn("ssh", "trap '' TERM\nexec sleep 600");
    const auto started = Clock::now();
    const SshLink::Opened opened =
        SshLink::open(options(hanging), host, "main", Clock::now() + 300ms);
    EXPECT_FALSE(opened.link);
    EXPECT_EQ(opened.error, "the run main on admin@moh:2222 did not answer in time");
    // Killed and reaped before open came back; the wait had its bound.
    EXPECT_TRUE(gone(standInPid()));
    // The limit is wide enough for a slow machine but far below the 600 seconds of the sleep, so
    // it fails if open waits for the child to end by itself.
    EXPECT_LT(Clock::now() - started, 30s);
}

// The stand-in has started and said its pid.
bool waitForFile(const std::string& path) {
    const auto until = Clock::now() + 20s;
    // The shell creates the file before echo writes to it, so existing is not enough: an empty
    // file means that the pid is still to come.
    while (!std::filesystem::exists(path) || test::readFile(path).empty()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(SshLinkTest, StoppingARunWhoseSshNeverAnswersEndsSshAtOnce) {
    const std::string hanging = standIn("ssh", "exec sleep 600");
    test::FakePlatform platform;
    const AttachPlace place = attachPlaceOf("admin@moh:2222");
    auto run = std::make_unique<RemoteRun>(
        platform, attachTarget(place, "main", options(hanging)).transport, RemoteRun::Events{});
    run->start();
    // ssh has to be running before the stop; otherwise the run could end before there is a child
    // to clean up, and the test would show nothing.
    ASSERT_TRUE(waitForFile(pidFile));
    const pid_t pid = standInPid();
    EXPECT_FALSE(gone(pid));
    run->stop();
    const auto stopped = Clock::now();
    run.reset();  // joins the connection's thread
    // Ended and reaped (not a zombie) once the run is gone; without the cancel this took
    // the whole time allowed to open a connection.
    EXPECT_TRUE(gone(pid));
    EXPECT_LT(Clock::now() - stopped, 10s);
}

TEST_F(SshLinkTest, ACancelledListingEndsSsh) {
    const std::string hanging = standIn("ssh", "exec sleep 600");
    // Writing to this eventfd makes it readable, which is the sign to give up. The deadline of 600
    // seconds below is so far off that the listing can end in time only through the cancel.
    const UniqueFd cancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    RunList list;
    std::thread listing(
        [&] { list = listRunsOverSsh(options(hanging), host, Clock::now() + 600s, cancel.get()); });
    // The result is kept and asserted after the join. An ASSERT here would return with the thread
    // still joinable, and destroying such a std::thread ends the whole program.
    const bool started = waitForFile(pidFile);
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(cancel.get(), &one, sizeof one), 8);
    // list is written by the other thread, so it may be read only after this join.
    listing.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(list.error, "listing the runs on admin@moh:2222 was cancelled");
    EXPECT_TRUE(gone(standInPid()));
}

TEST_F(SshLinkTest, CloseEndsAnSshThatIgnoresSigterm) {
    test::ServedRun run(runtime + "/corvane/main.sock", "main", "/srv/main.corvanebrk");
    // The ignored SIGTERM passes through exec to the real bridge, which works normally but has to
    // be killed.
    const std::string stubborn =
        standIn("ssh", std::string("trap '' TERM\nexec '") + CORVANE_HEADLESS_PATH + "' \"$@\"");
    SshLink::Opened opened = SshLink::open(options(stubborn), host, "main", soon());
    ASSERT_TRUE(opened.link) << opened.error;
    const pid_t pid = opened.link->pid();
    // The connection stays open, so only a signal can end the bridge.
    opened.link->close();
    const auto status = opened.link->waitStatus();
    ASSERT_TRUE(status);
    // The status is in the form waitpid gives. Ended by SIGKILL, not by an exit of its own, shows
    // that close() went beyond SIGTERM.
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
    EXPECT_TRUE(gone(pid));

    // A cooperative ssh ends on SIGTERM, by the destructor as well.
    {
        SshLink::Opened polite = SshLink::open(options(bridgingSsh()), host, "main", soon());
        ASSERT_TRUE(polite.link) << polite.error;
    }
    EXPECT_TRUE(gone(standInPid()));
}

TEST_F(SshLinkTest, SshsLastWordsAreTheMessageOfALostConnection) {
    // Held in an optional so that the test can end the run while the link is still open.
    std::optional<test::ServedRun> run(std::in_place, runtime + "/corvane/main.sock", "main",
                                       "/srv/main.corvanebrk");
    // The line is written before the bridge starts, so it already waits on standard error while
    // the connection works. It must not make open fail, and has to be kept until someone asks for
    // it.
    const std::string talking =
        standIn("ssh", std::string("echo 'Connection to moh closed by remote host.' >&2\nexec '") +
                           CORVANE_HEADLESS_PATH + "' \"$@\"");
    SshLink::Opened opened = SshLink::open(options(talking), host, "main", soon());
    ASSERT_TRUE(opened.link) << opened.error;
    // The run goes, the bridge with it, and ssh ends: its words are all read, however late
    // its reader comes to them.
    run.reset();
    EXPECT_EQ(opened.link->lastWords(), "Connection to moh closed by remote host.");
}

TEST_F(SshLinkTest, ListsTheRunsOfTheHost) {
    test::ServedRun main(runtime + "/corvane/main.sock", "main", "/srv/main.corvanebrk");
    test::ServedRun other(runtime + "/corvane/other.sock", "other", "/srv/other.corvanebrk");
    // Both runs are found through their sockets in the runtime folder, and the list names main
    // before other.
    const RunList list = listRunsOverSsh(options(bridgingSsh()), host, soon());
    EXPECT_EQ(list.error, "");
    EXPECT_THAT(list.runs, ElementsAre(ListedRun{"main", "idle", "/srv/main.corvanebrk"},
                                       ListedRun{"other", "idle", "/srv/other.corvanebrk"}));
    EXPECT_EQ(test::readFile(argsFile),
              "-o\nBatchMode=yes\n-T\n-p\n2222\n--\nadmin@moh\ncorvane-headless\nlist\n--json\n");

    // When ssh fails, its words become the error and the list of runs stays empty.
    const std::string refused =
        standIn("ssh", "echo 'admin@moh: Permission denied (publickey).' >&2\nexit 255");
    const RunList denied = listRunsOverSsh(options(refused), host, soon());
    EXPECT_TRUE(denied.runs.empty());
    EXPECT_EQ(denied.error, "admin@moh: Permission denied (publickey).");

    // Here ssh ends with status 0 but prints a greeting on standard output, where the list
    // belongs. The answer fails as a list at its first line, and the error names the host and that
    // line.
    const std::string chatty = standIn("ssh", "echo 'Welcome to moh!'");
    EXPECT_EQ(listRunsOverSsh(options(chatty), host, soon()).error,
              "admin@moh:2222 answered: line 1 of the list is not a run");
}

}  // namespace
}  // namespace corvane
