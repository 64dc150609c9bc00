// The control socket with real sockets in a temporary folder: a run's main loop on a thread
// of its own over a recording run, and clients connecting as the terminal clients do.
#include "frontends/headless/control-server/ControlServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "EventIn.h"
#include "FakeRun.h"
#include "TempDir.h"
#include "frontends/headless/MainLoop.h"

namespace corvane::headless {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The deadline is counted from the call, so every step that asks for one gets its own ten seconds.
// A reply that never comes then fails the test instead of hanging it.
Deadline soon() {
    return Clock::now() + 10s;
}

class ControlServerTest : public ::testing::Test {
  protected:
    ControlServerTest() : mainThread_([this] { loop_.run(); }) {}
    ~ControlServerTest() override {
        // The server goes first, while the loop still turns, because it has to be destroyed on the
        // main thread. After quit() there would be nobody to run the posted function. The join
        // comes last, since destroying a std::thread that is still joinable ends the program.
        onMain([&] { server.reset(); });
        loop_.quit();
        mainThread_.join();
    }

    // Runs fn on the run's main thread and waits for it, as every use of the run API must.
    template <typename F>
    void onMain(F fn) {
        // The promise does more than signal the end: everything fn wrote is visible to the test
        // thread once the wait returns. That is why tests can copy the run's state into a local
        // variable here without a lock.
        std::promise<void> done;
        loop_.post([&] {
            fn();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }

    ControlServer::Options options(const std::string& path) {
        ControlServer::Options o;
        o.socketPath = path;
        o.name = "main";
        o.documentPath = "/srv/main.corvanebrk";
        o.instance = "5eed5eed5eed5eed";
        o.postToMain = [this](std::function<void()> fn) { loop_.post(std::move(fn)); };
        o.report = [this](const std::string& line) {
            std::lock_guard lock(recordsMutex_);
            records_.push_back(line);
        };
        return o;
    }

    // An empty result means that the server listens, and a string is its reason for refusing. The
    // server object is kept in both cases, until a later start() puts another in its place or the
    // fixture ends.
    std::optional<std::string> start(ControlServer::Options o) {
        std::optional<std::string> refused;
        onMain([&] {
            server = std::make_unique<ControlServer>(run, std::move(o));
            refused = server->start();
        });
        return refused;
    }
    std::optional<std::string> start() { return start(options(path)); }

    ControlConnection connect() {
        // The connection belongs to the object returned, so a test makes a client leave by
        // destroying that object.
        auto opened = ControlConnection::connectTo(path, soon());
        EXPECT_TRUE(opened.connection) << opened.message;
        return std::move(*opened.connection);
    }

    // The next line from the run, decoded.
    static ControlMessage next(ControlConnection& c) {
        // A missing or undecodable line is recorded as a failure and gives an empty message, so
        // the caller's own checks still run and show what else was wrong.
        std::string line;
        EXPECT_EQ(c.readLine(line, soon()), ControlConnection::Read::line);
        const DecodedMessage decoded = decodeMessage(line);
        EXPECT_TRUE(decoded.message) << line;
        return decoded.message.value_or(ControlMessage{});
    }

    // This is for writes that must succeed. Where the server may close the connection first, the
    // tests call writeLine themselves and ignore its result.
    static void send(ControlConnection& c, const std::string& line) {
        ASSERT_TRUE(c.writeLine(line, soon()));
    }

    // Reads up to the end of the connection and gathers the lines that came before it, in order.
    // Only a proper close gives true. A deadline that passes or any other result gives false, so a
    // server that merely falls silent does not count as having hung up.
    static bool endsAfter(ControlConnection& c, std::vector<std::string>* lines = nullptr) {
        for (;;) {
            std::string line;
            const auto read = c.readLine(line, soon());
            if (read == ControlConnection::Read::closed) return true;
            if (read != ControlConnection::Read::line) return false;
            if (lines) lines->push_back(line);
        }
    }

    // The copy is made under the lock, so the caller can compare it at leisure while more lines
    // arrive.
    std::vector<std::string> records() {
        std::lock_guard lock(recordsMutex_);
        return records_;
    }

    // The order of these members matters: path is computed from dir, and the server is built on
    // run, so each must exist before what uses it.
    test::TempDir dir;
    const std::string path = dir.file("main.sock");
    test::FakeRun run;
    std::unique_ptr<ControlServer> server;

  private:
    MainLoop loop_;
    std::mutex recordsMutex_;
    std::vector<std::string> records_;
    // Declared last so that it starts last: the thread enters loop_.run() at once and may append
    // to records_, and members are constructed in the order of their declaration.
    std::thread mainThread_;
};

TEST_F(ControlServerTest, ASocketOfTheUsersAloneThatIsGoneAtTheEnd) {
    ASSERT_EQ(start(), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"hello"})");
    const ControlMessage hello = next(client);
    EXPECT_TRUE(hello.ok);
    EXPECT_EQ(helloFrom(hello.body),
              (HelloInfo{1, "/srv/main.corvanebrk", "idle", "", "5eed5eed5eed5eed"}));

    onMain([&] { server.reset(); });
    EXPECT_TRUE(endsAfter(client));
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(run.listenerCount(), 0u);
    EXPECT_EQ(run.sinkCount(), 0u);
}

TEST_F(ControlServerTest, CommandsReachTheRunOnItsMainThreadWithTheClientAsTheirSource) {
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"say","args":{"text":"hello all"}})");
    EXPECT_TRUE(next(client).ok);
    std::vector<test::FakeRun::Call> calls;
    // The answer has been read by now, so the command has been dealt with. The calls are still
    // copied on the main thread, where the run is used.
    onMain([&] { calls = run.calls; });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "say");
    EXPECT_EQ(calls[0].source.kind, CommandSource::Kind::control);
    // Client and server are the same process here, so the peer's credentials are the test's own.
    // With uid 1000 and pid 77, the record would read "[ctl uid 1000 pid 77] say hello all".
    const std::string detail =
        "uid " + std::to_string(::geteuid()) + " pid " + std::to_string(::getpid());
    EXPECT_EQ(calls[0].source.detail, detail);
    EXPECT_EQ(records(), std::vector<std::string>{"[ctl " + detail + "] say hello all"});
}

TEST_F(ControlServerTest, BadLinesAreAnsweredAndChangeNothing) {
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    send(client, "{not json");
    ControlMessage answer = next(client);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.code, "bad request");
    EXPECT_THAT(answer.error, HasSubstr("not valid JSON"));
    send(client, R"({"id":2,"request":"bots","args":{"count":"many"}})");
    answer = next(client);
    EXPECT_EQ(answer.id, "2");
    EXPECT_THAT(answer.error, HasSubstr("must be a whole number"));
    // A request with a NUL byte after it is no request.
    send(client, std::string(R"({"id":4,"request":"quit"})") + '\0' + "x");
    answer = next(client);
    EXPECT_EQ(answer.code, "bad request");
    EXPECT_THAT(answer.error, HasSubstr("NUL byte"));
    // The connection goes on.
    send(client, R"({"id":3,"request":"status"})");
    EXPECT_TRUE(next(client).ok);
    std::size_t calls = 1;
    onMain([&] { calls = run.calls.size(); });
    EXPECT_EQ(calls, 0u);
}

TEST_F(ControlServerTest, ALineOverTheLimitIsAnsweredAndTheClientDisconnected) {
    ASSERT_EQ(start(), std::nullopt);
    // Exactly the limit is a line like any other.
    ControlConnection fits = connect();
    std::string line = R"({"id":1,"request":"hello")";
    // Spaces before the closing brace are legal JSON, so padding changes the length and not the
    // meaning. The start is 25 bytes long; with a limit of 65536, 65510 spaces and the brace bring
    // it to exactly 65536.
    line += std::string(kMaxControlLineBytes - line.size() - 1, ' ') + "}";
    ASSERT_EQ(line.size(), kMaxControlLineBytes);
    send(fits, line);
    EXPECT_TRUE(next(fits).ok);

    ControlConnection client = connect();
    // No line feed yet: it is refused as soon as it is too long to be a line.
    ASSERT_TRUE(client.writeLine(std::string(kMaxControlLineBytes + 10, 'x'), soon()));
    std::vector<std::string> lines;
    EXPECT_TRUE(endsAfter(client, &lines));
    // One refusal and no more: the bytes beyond the limit must not be taken for another line and
    // answered as well.
    ASSERT_EQ(lines.size(), 1u);
    const auto refusal = decodeMessage(lines[0]).message;
    EXPECT_EQ(refusal->code, "bad request");
    EXPECT_THAT(refusal->error, HasSubstr("longer than 65536 bytes"));
}

TEST_F(ControlServerTest, TheThirtyThirdClientIsRefused) {
    ASSERT_EQ(start(), std::nullopt);
    // The vector keeps the connections open. Each client waits for its hello before the next
    // connects, so all 32 hold their places by the time the extra one arrives.
    std::vector<ControlConnection> clients;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(connect());
        send(clients.back(), R"({"id":1,"request":"hello"})");
        ASSERT_TRUE(next(clients.back()).ok) << i;
    }
    // The extra client sends nothing. Its refusal has to come by itself on connecting, followed by
    // the end of the connection.
    ControlConnection extra = connect();
    std::vector<std::string> lines;
    EXPECT_TRUE(endsAfter(extra, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("\"code\":\"busy\""));
    EXPECT_THAT(lines[0], HasSubstr("32 clients already"));

    // One leaves: there is room again.
    clients.pop_back();
    // The server learns of the departure in its own time, so the test asks repeatedly. Until a
    // hello succeeds, "busy" is the one acceptable answer, and each refused connection closes at
    // the end of its round.
    for (int attempt = 0; attempt < 100; ++attempt) {
        ControlConnection again = connect();
        // A refused client may find the connection closed before it has written.
        again.writeLine(R"({"id":5,"request":"hello"})", soon());
        const ControlMessage answer = next(again);
        if (answer.ok) {
            EXPECT_EQ(answer.id, "5");
            return;
        }
        // The listener may not have seen the leaving client yet.
        EXPECT_EQ(answer.code, "busy");
    }
    ADD_FAILURE() << "no room after a client left";
}

TEST_F(ControlServerTest, APeerTheCheckRefusesGetsAnErrorAndNothingElse) {
    ControlServer::Options o = options(path);
    // Lets in uid 4242 alone, so the test's own process, running under some other uid, becomes the
    // stranger. The refusal can thus be tested without root.
    o.listener.allowPeer = [](const PeerCredentials& peer) { return peer.uid == 4242; };
    ASSERT_EQ(start(std::move(o)), std::nullopt);
    ControlConnection client = connect();
    client.writeLine(R"({"id":1,"request":"say","args":{"text":"let me in"}})", soon());
    std::vector<std::string> lines;
    EXPECT_TRUE(endsAfter(client, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("\"code\":\"not allowed\""));
    std::size_t calls = 1;
    onMain([&] { calls = run.calls.size(); });
    EXPECT_EQ(calls, 0u);
}

// A client of another user, for real: a child that becomes uid 65534 and keeps only the
// right to pass the folder's and the socket's modes, so that the peer check alone stands
// between it and the run.
TEST_F(ControlServerTest, AnotherUsersClientIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to be another user (the check is tested "
                        "injected above)";
    ASSERT_EQ(start(), std::nullopt);
    // The child cannot report through the test framework, so it copies whatever the server sends
    // it into this pipe, and the checks are made in the parent.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // fork copies only the calling thread. A lock that another thread held at that moment, the
    // allocator's for instance, would stay locked in the child for good. Hence the exit codes 77
    // to 79 for the steps that can fail, and no allocation or assertion in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        // Only system calls from here: the child of a process with threads.
        ::prctl(PR_SET_KEEPCAPS, 1);
        // The group changes first, because giving up uid 0 also clears the effective capability
        // that a group change needs. The raw calls affect this thread alone, whereas the C
        // library's wrappers try to bring a process's other threads along.
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
            ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
            ::_exit(77);
        }
        // A pid of 0 means the calling thread. This version of the interface spreads the
        // capabilities over two 32-bit elements, which is why caps has two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        // The change of uid emptied the effective set, but PR_SET_KEEPCAPS preserved the permitted
        // one, so this capability can be raised again. All others are dropped by the same call.
        caps[0].effective = caps[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(78);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copied byte by byte to stay clear of library code. The address was zeroed, so the path
        // ends with a zero byte.
        for (std::size_t i = 0; i < path.size(); ++i) address.sun_path[i] = path[i];
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(79);
        }
        // The run may have closed the connection already: no SIGPIPE.
        const char request[] = "{\"id\":1,\"request\":\"quit\"}\n";
        // The size leaves out the string's closing zero byte, so the line feed is the last thing
        // sent.
        [[maybe_unused]] ssize_t w = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[512];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) w = ::write(out[1], buffer, n);
        ::_exit(0);
    }
    ::close(out[1]);
    // The loop below ends when no write end of the pipe is open: the parent has closed its own,
    // and the child's goes when it exits. Reading comes before waitpid because a child stuck on a
    // full pipe would never exit.
    std::string got;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // These codes mean that the child never got as far as asking: 77 for the change of ids, 78 for
    // the capability, 79 for the connection. The peer check was then not put to the test, so the
    // result is a skip and not a failure.
    if (WEXITSTATUS(status) >= 77) {
        GTEST_SKIP() << "this system does not let a child become another user (step "
                     << WEXITSTATUS(status) << ")";
    }
    EXPECT_THAT(got, HasSubstr("\"code\":\"not allowed\""));
    // The child asked the run to quit, so an empty list shows that the request stopped at the peer
    // check.
    std::size_t calls = 1;
    onMain([&] { calls = run.calls.size(); });
    EXPECT_EQ(calls, 0u);
}

TEST_F(ControlServerTest, ASubscriberGetsTheKeptConsoleFirstThenEveryChange) {
    onMain([&] { run.appendConsole("before the socket\n"); });
    ASSERT_EQ(start(), std::nullopt);
    onMain([&] { run.appendConsole("while nobody listens\n"); });
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"subscribe"})");
    const ControlMessage answer = next(client);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.body, R"({"offset":0,"total":39})");
    auto kept = test::eventIn<ConsoleEvent>(next(client));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->offset, 0u);
    EXPECT_EQ(kept->text, "before the socket\nwhile nobody listens\n");

    onMain([&] {
        run.appendConsole("now\n");
        run.table = {{"1", "20", "3", "Alice", "10.0.0.1"}};
        run.tell(RunChange::players);
        run.setPhase(RunPhase::running);
        run.runStatus.map = "dm/mohdm1";
        run.tell(RunChange::map);
        run.tell(RunChange::status);
    });
    const auto now = test::eventIn<ConsoleEvent>(next(client));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->offset, 39u);
    EXPECT_EQ(now->text, "now\n");
    const ControlMessage players = next(client);
    ASSERT_TRUE(test::eventIn<PlayersEvent>(players));
    EXPECT_EQ(test::eventIn<PlayersEvent>(players)->players.at(0).name, "Alice");
    EXPECT_EQ(test::eventIn<PhaseEvent>(next(client)), PhaseEvent{"running"});
    EXPECT_EQ(test::eventIn<MapEvent>(next(client)), MapEvent{"dm/mohdm1"});
    const ControlMessage status = next(client);
    ASSERT_TRUE(test::eventIn<StatusReport>(status));
    EXPECT_EQ(test::eventIn<StatusReport>(status)->status.map, "dm/mohdm1");

    // A second client that saw the text up to an offset gets only what came after it.
    ControlConnection later = connect();
    send(later, R"({"id":1,"request":"subscribe","args":{"since_bytes":39}})");
    EXPECT_EQ(next(later).body, R"({"offset":39,"total":43})");
    kept = test::eventIn<ConsoleEvent>(next(later));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->replaced);
    EXPECT_EQ(kept->text, "now\n");
}

// A client of the program before (its offset past this one's stream) must drop its old text
// even when this run has written nothing yet.
TEST_F(ControlServerTest, AnOffsetOfAnotherRunIsAnsweredWithAReplacementBeforeAnyText) {
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"subscribe","args":{"since_bytes":807}})");
    EXPECT_EQ(next(client).body, R"({"offset":0,"total":0})");
    const auto cleared = test::eventIn<ConsoleEvent>(next(client));
    EXPECT_EQ(cleared, (ConsoleEvent{0, "", true}));

    // From the stream's start there is nothing to replace: the run's first text comes as it is.
    ControlConnection fresh = connect();
    send(fresh, R"({"id":1,"request":"subscribe"})");
    EXPECT_EQ(next(fresh).body, R"({"offset":0,"total":0})");
    onMain([&] { run.appendConsole("banner\n"); });
    EXPECT_EQ(test::eventIn<ConsoleEvent>(next(fresh)), (ConsoleEvent{0, "banner\n", false}));
    EXPECT_EQ(test::eventIn<ConsoleEvent>(next(client)), (ConsoleEvent{0, "banner\n", false}));
}

TEST_F(ControlServerTest, AQuitThatWaitsIsAnsweredWhenTheRunHasEnded) {
    onMain([&] { run.setPhase(RunPhase::running); });
    ControlServer::Options o = options(path);
    bool quitTold = false;
    o.quitAccepted = [&] { quitTold = true; };
    ASSERT_EQ(start(std::move(o)), std::nullopt);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"quit","args":{"wait":true}})");
    // The answer to the second request overtakes the first. Answers can therefore be matched to
    // requests only by id, not by order.
    send(client, R"({"id":2,"request":"status"})");
    // The status is answered while the quit waits, through the server's whole shutdown.
    EXPECT_EQ(next(client).id, "2");
    // Neither phase may release the waiting quit, not even idle. The next line read is the answer
    // to request 3, which shows that nothing was sent for request 1 in between.
    onMain([&] { run.setPhase(RunPhase::quitting); });
    onMain([&] { run.setPhase(RunPhase::idle); });
    send(client, R"({"id":3,"request":"status"})");
    EXPECT_EQ(next(client).id, "3");
    bool told = false;
    onMain([&] { told = quitTold; });
    EXPECT_TRUE(told);

    // The run's last steps are done (its bans written): the program lets its socket go.
    onMain([&] { server->stop(); });
    const ControlMessage answer = next(client);
    EXPECT_EQ(answer.id, "1");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(phaseFrom(answer.body), "idle");
    EXPECT_TRUE(endsAfter(client));
}

// `echo REQUEST | corvane-headless bridge NAME`: the client ends its side of the connection
// right after its last line, and reads the answers after that.
TEST_F(ControlServerTest, AClientThatEndsItsInputGetsEveryAnswerThenTheEnd) {
    onMain([&] { run.appendConsole("kept text\n"); });
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    // More than the run takes in flight, a subscription among them, and a last line
    // without its line feed.
    std::string lines = R"({"id":0,"request":"subscribe"})"
                        "\n";
    for (int i = 1; i <= 20; ++i) {
        lines += R"({"id":)" + std::to_string(i) + R"(,"request":"say","args":{"text":"line )" +
                 std::to_string(i) + "\"}}\n";
    }
    lines += R"({"id":21,"request":"status"})";
    ASSERT_EQ(::send(client.writeFd(), lines.data(), lines.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(lines.size()));
    client.shutdownWrite();

    std::vector<std::string> received;
    EXPECT_TRUE(endsAfter(client, &received));
    std::vector<std::string> ids;
    for (const std::string& line : received) {
        const auto message = decodeMessage(line).message;
        ASSERT_TRUE(message) << line;
        if (message->kind == ControlMessage::Kind::answer) {
            EXPECT_TRUE(message->ok) << line;
            ids.push_back(message->id);
        } else {
            EXPECT_EQ(test::eventIn<ConsoleEvent>(*message)->text, "kept text\n")
                << "the kept console";
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i <= 21; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(ids, expected);
    std::size_t said = 0;
    onMain([&] { said = run.calls.size(); });
    EXPECT_EQ(said, 20u);
}

TEST_F(ControlServerTest, AQuitThatWaitsIsAnsweredToAClientThatHasEndedItsInput) {
    onMain([&] { run.setPhase(RunPhase::running); });
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"quit","args":{"wait":true}})");
    client.shutdownWrite();
    bool quit = false;
    for (const auto until = Clock::now() + 10s; !quit && Clock::now() < until;) {
        onMain([&] { quit = !run.calls.empty(); });
        if (!quit) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(quit);
    // The connection stays while the run goes down, then the answer comes and the end.
    onMain([&] { run.setPhase(RunPhase::idle); });
    onMain([&] { server->stop(); });
    const ControlMessage answer = next(client);
    EXPECT_EQ(answer.id, "1");
    EXPECT_EQ(phaseFrom(answer.body), "idle");
    EXPECT_TRUE(endsAfter(client));
}

TEST_F(ControlServerTest, AClientThatSendsManyRequestsAtOnceGetsEveryAnswerAtItsOwnPace) {
    // 64 players with long names: each answer is longer than a tenth of a client's queue.
    for (int slot = 0; slot < 64; ++slot) {
        run.table.push_back({std::to_string(slot), "0", "50", std::string(1800, 'n'), "10.0.0.1"});
    }
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    std::string lines;
    for (int i = 1; i <= 100; ++i) {
        lines += R"({"id":)" + std::to_string(i) +
                 R"(,"request":"players"})"
                 "\n";
    }
    send(client, lines);
    for (int i = 1; i <= 100; ++i) {
        const ControlMessage answer = next(client);
        ASSERT_TRUE(answer.ok) << answer.error;
        ASSERT_EQ(answer.id, std::to_string(i));
        EXPECT_EQ(playersFrom(answer.body)->size(), 64u);
    }
}

TEST_F(ControlServerTest, ASubscriberThatDoesNotReadIsDisconnectedAndNobodyWaits) {
    ControlServer::Options o = options(path);
    // Time enough for the slow client to come back for its notice, however slow the build.
    o.listener.closingGrace = 60s;
    ASSERT_EQ(start(std::move(o)), std::nullopt);
    ControlConnection slow = connect();
    send(slow, R"({"id":1,"request":"subscribe"})");
    ControlConnection reader = connect();
    send(reader, R"({"id":1,"request":"subscribe"})");
    EXPECT_TRUE(next(reader).ok);

    // The reader reads everything on a thread of its own and keeps up: the text is written
    // at most a window ahead of what it has read. The slow one reads nothing.
    constexpr std::size_t kChunk = 8000;
    constexpr int kChunks = 600;  // 4.8 MB, far past the queue of 1 MiB and every buffer
    constexpr std::uint64_t kWindow = 16 * kChunk;
    std::mutex progressMutex;
    std::condition_variable progressed;
    std::uint64_t received = 0;
    bool readerDone = false;
    std::thread readerThread([&] {
        std::uint64_t expected = 0;
        while (expected < kChunk * kChunks) {
            const auto event = test::eventIn<ConsoleEvent>(next(reader));
            if (!event) break;
            EXPECT_EQ(event->offset, expected);
            expected += event->text.size();
            std::lock_guard lock(progressMutex);
            received = expected;
            progressed.notify_all();
        }
        std::lock_guard lock(progressMutex);
        readerDone = true;
        progressed.notify_all();
    });
    const std::string chunk(kChunk - 1, 'x');
    for (int i = 0; i < kChunks; ++i) {
        {
            std::unique_lock lock(progressMutex);
            ASSERT_TRUE(progressed.wait_for(
                lock, 10s, [&] { return readerDone || received + kWindow >= i * kChunk; }));
        }
        // Each append returns at once: the run never waits for a client.
        onMain([&] { run.appendConsole(chunk + "\n"); });
    }
    readerThread.join();
    EXPECT_EQ(received, kChunk * kChunks);

    // The slow one finds what fitted, then the notice, then the end.
    std::vector<std::string> lines;
    EXPECT_TRUE(endsAfter(slow, &lines));
    ASSERT_FALSE(lines.empty());
    const auto notice = decodeMessage(lines.back()).message;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, "overflow");
    EXPECT_THAT(notice->error, HasSubstr("did not read its events"));
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(decodeMessage(lines[i]).message) << "line " << i << " is cut";
    }
    // The reader is still served.
    send(reader, R"({"id":2,"request":"status"})");
    EXPECT_EQ(next(reader).id, "2");
}

TEST_F(ControlServerTest, TheSocketOfARunThatIsGoneIsReplaced) {
    {
        // A socket left behind: bound, never listened on, its owner gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        // bind creates the entry in the folder, and closing the descriptor does not remove it.
        // What remains looks like a live socket but refuses connections. The zeroed address
        // supplies the end of the path, which copy() does not write.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_EQ(start(), std::nullopt);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"hello"})");
    EXPECT_TRUE(next(client).ok);
}

TEST_F(ControlServerTest, ASecondRunOfTheSameNameIsRefusedAndTheFirstGoesOn) {
    ASSERT_EQ(start(), std::nullopt);
    std::optional<std::string> refused;
    test::FakeRun other;
    onMain([&] {
        // The second server is destroyed as this function ends, still on the main thread. It never
        // owned the socket, so its end must not remove the path; the client that connects
        // afterwards proves that the first still listens there.
        ControlServer second(other, options(path));
        refused = second.start();
    });
    EXPECT_EQ(refused, "a run of main already listens on " + path);
    ControlConnection client = connect();
    send(client, R"({"id":1,"request":"hello"})");
    EXPECT_TRUE(next(client).ok);
}

TEST_F(ControlServerTest, AnythingElseAtThePathIsLeftAsItIs) {
    test::writeFile(path, "the administrator's notes");
    const auto refused = start();
    ASSERT_TRUE(refused);
    EXPECT_THAT(*refused, HasSubstr("was left as it is"));
    EXPECT_EQ(test::readFile(path), "the administrator's notes");

    // The link leads to the ordinary file from above. A server that followed or replaced it would
    // damage something that is not its own, so the link and the file's text are both checked
    // afterwards.
    const std::string link = dir.file("link.sock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ControlServer::Options o = options(link);
    EXPECT_TRUE(start(std::move(o)));
    struct stat st {};
    // lstat again, because stat would follow the link and describe the file behind it.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::readFile(path), "the administrator's notes");
}

}  // namespace
}  // namespace corvane::headless
