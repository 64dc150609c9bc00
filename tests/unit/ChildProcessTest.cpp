#include "server/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FakePlatform.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class ChildProcessTest : public ::testing::Test {
  protected:
    ChildProcess::PostToMain post() {
        // The function holds this, so a child must not outlive the fixture; the tests keep their
        // children as local variables.
        return [this](std::function<void()> fn) { platform.postToMain(std::move(fn)); };
    }
    ChildSpec shell(const std::string& script) { return {"/bin/sh", "", {"-c", script}}; }
    // Runs the main thread's work until done() or a few seconds have passed.
    template <typename F>
    bool pumpUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Drained before done() is asked, so the condition sees what the queued functions have
            // just changed. After ten seconds the result is false, so a condition that is not met
            // fails the test instead of hanging it.
            platform.drain();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    test::FakePlatform platform;
    std::string output;
};

TEST_F(ChildProcessTest, OutputReachesTheMainThreadAndTheProcessEnds) {
    ChildProcess child(shell("echo hello; read line; echo \"got $line\"; exit 7"), post());
    child.setOutputHandler([this](std::string_view chunk) { output += chunk; });
    ASSERT_TRUE(child.start());
    EXPECT_EQ(getpgid(child.pid()), child.pid());  // a process group of its own
    // The script's read waits for a whole line, so the line feed is what lets it go on to its echo
    // and exit.
    EXPECT_EQ(child.write("ping\n", 2000ms), WriteStatus::written);
    ASSERT_TRUE(pumpUntil([&] { return !child.isRunning(); }));
    // The end of the process is not taken as proof that its last output has been delivered, so
    // that is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return output == "hello\ngot ping\n"; })) << output;
    ASSERT_TRUE(child.exitStatus().has_value());
    // exitStatus() holds the raw wait status, from which WEXITSTATUS takes the exit code.
    EXPECT_EQ(WEXITSTATUS(*child.exitStatus()), 7);
}

// The end is told once, whether the output ends first, or a child of the server's keeps it
// open past the server's end.
TEST_F(ChildProcessTest, TellsItsEndOnceWhateverBecomesOfItsOutput) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"output closed first", "echo 0; exec >&-; read line; exit 3"},
        {"output held by a child", "sleep 30 & echo $!; read line; exit 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        std::atomic<int> told{0};
        pid_t sleeper = 0;
        {
            ChildProcess child(shell(c.script), post());
            child.setOutputHandler([this](std::string_view chunk) { output += chunk; });
            child.setEndHandler([&told] { ++told; });
            ASSERT_TRUE(child.start());
            ASSERT_TRUE(child.tellsItsEnd());
            ASSERT_TRUE(pumpUntil([&] { return output.ends_with('\n'); }));
            sleeper = std::stoi(output);
            EXPECT_EQ(told, 0);
            EXPECT_EQ(child.write("go\n", 2000ms), WriteStatus::written);
            EXPECT_TRUE(pumpUntil([&] { return told > 0; }));
            EXPECT_FALSE(child.isRunning());
            EXPECT_EQ(WEXITSTATUS(child.exitStatus().value_or(0)), 3);
            if (sleeper > 0) ::kill(sleeper, SIGKILL);
        }  // its reader is joined: nothing more can be told
        EXPECT_EQ(told, 1);
    }
}

// The engine prints its console on standard error: it reaches the output handler with
// standard output, in the order written.
TEST_F(ChildProcessTest, StandardErrorArrivesWithStandardOutputInTheOrderWritten) {
    ChildProcess child(shell("echo 1; echo 2 >&2; echo 3; echo 4 >&2; printf 5 >&2; echo 6"),
                       post());
    child.setOutputHandler([this](std::string_view chunk) { output += chunk; });
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(pumpUntil([&] { return output == "1\n2\n3\n4\n56\n"; })) << output;
}

// Gone, or a zombie that is no longer anyone's to end.
bool gone(pid_t pid) {
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// A server that forks a helper and ends leaves nothing of its group behind; a helper that
// started a session of its own is not the server's to end.
TEST_F(ChildProcessTest, WhatTheProcessForkedEndsWithItsGroupUnlessItLeftTheGroup) {
    const struct {
        const char* name;
        const char* script;
        bool ended;
    } cases[] = {
        {"a helper", "sleep 30 & echo $!", true},
        {"a helper ignoring SIGTERM", "(trap '' TERM; exec sleep 30) & echo $!", true},
        {"a helper in a session of its own", "setsid sleep 30 & echo $!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        ChildProcess::Limits limits;
        limits.terminateGrace = 300ms;
        ChildProcess child(shell(c.script), post(), limits);
        child.setOutputHandler([this](std::string_view chunk) { output += chunk; });
        ASSERT_TRUE(child.start());
        ASSERT_TRUE(pumpUntil([&] { return output.ends_with('\n') && !child.isRunning(); }));
        const pid_t helper = std::stoi(output);
        std::this_thread::sleep_for(100ms);  // the trap is set, the session made
        EXPECT_FALSE(gone(helper));
        child.endGroupAndReap();
        EXPECT_EQ(waitpid(child.pid(), nullptr, WNOHANG), -1);  // reaped
        EXPECT_EQ(WEXITSTATUS(child.exitStatus().value_or(-1)), 0);
        EXPECT_TRUE(pumpUntil([&] { return gone(helper) == c.ended; }));
        EXPECT_EQ(gone(helper), c.ended);
        ::kill(helper, SIGKILL);
    }
}

TEST_F(ChildProcessTest, WithoutAnEndHandlerItDoesNotTellItsEnd) {
    ChildProcess child(shell("exit 0"), post());
    ASSERT_TRUE(child.start());
    EXPECT_FALSE(child.tellsItsEnd());
}

TEST_F(ChildProcessTest, AMissingExecutableDoesNotStart) {
    ChildProcess child({"/nonexistent/mohaab_server", "", {}}, post());
    EXPECT_FALSE(child.start());
    EXPECT_FALSE(child.isRunning());
}

TEST_F(ChildProcessTest, AFileTheSystemWillNotRunDoesNotStartAndSaysWhy) {
    test::TempDir dir;
    struct Case {
        std::string contents;
        std::string reason;
    };
    // A script whose interpreter does not exist, a file with no known format, and an ELF file that
    // breaks off in its header. The ELF literal is split because E is a hexadecimal digit and
    // would otherwise be read as part of the \x7f escape.
    for (const Case& c : {Case{"#!/nonexistent/interpreter\n", "interpreter"},
                          Case{"plain text\n", "exec format error"},
                          Case{std::string("\x7f"
                                           "ELF\x02\x01\x01 no more"),
                               "exec format error"}}) {
        const std::string path = dir.file("server");
        ::unlink(path.c_str());
        test::writeFile(path, c.contents);
        ::chmod(path.c_str(), 0755);
        ChildProcess child({path, "", {}}, post());
        EXPECT_FALSE(child.start());
        EXPECT_FALSE(child.isRunning());
        EXPECT_NE(child.startFailure().find(path + " could not be started: "), std::string::npos)
            << child.startFailure();
        EXPECT_NE(child.startFailure().find(c.reason), std::string::npos) << child.startFailure();
    }
}

// The group is signalled only while its leader is unreaped: after that its number may
// belong to someone else.
TEST_F(ChildProcessTest, SignalsItsGroupOnlyWhileTheProcessIsNotReaped) {
    ChildProcess child(shell("trap '' TERM; sleep 30 & wait; sleep 30"), post());
    ASSERT_TRUE(child.start());
    EXPECT_TRUE(child.signalGroup(0));
    EXPECT_TRUE(child.signalGroup(SIGTERM));
    EXPECT_TRUE(child.isRunning());
    EXPECT_TRUE(child.signalGroup(SIGKILL));
    ASSERT_TRUE(pumpUntil([&] { return !child.isRunning(); }));
    // Ended but not reaped: the number is still its group's.
    EXPECT_TRUE(child.signalGroup(0));
    child.endGroupAndReap();
    EXPECT_FALSE(child.signalGroup(0));
    EXPECT_FALSE(child.signalGroup(SIGKILL));
    ChildProcess never({"/nonexistent/mohaab_server", "", {}}, post());
    EXPECT_FALSE(never.signalGroup(0));
}

TEST_F(ChildProcessTest, WritingToAnEndedProcessFailsWithoutSigpipe) {
    ChildProcess child(shell("exit 0"), post());
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(pumpUntil([&] { return !child.isRunning(); }));
    // Were SIGPIPE raised, this test program would end here.
    EXPECT_EQ(child.write("status\n", 500ms), WriteStatus::failed);
    EXPECT_EQ(child.write("status\n", 500ms), WriteStatus::failed);
}

TEST_F(ChildProcessTest, AWriteTheProcessDoesNotTakeIsAbandonedAfterItsTimeOut) {
    ChildProcess child(shell("sleep 30"), post());
    ASSERT_TRUE(child.start());
    const std::string big(4 * 1024 * 1024, 'x');  // far more than a pipe holds
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(child.write(big, 200ms), WriteStatus::timedOut);
    // The limit lies well above the 200 ms time-out and far below the child's 30 seconds, so a
    // write that waited for the child to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST_F(ChildProcessTest, AFloodWaitsInTheBoundedBufferUntilTheMainThreadTakesIt) {
    ChildProcess::Limits limits;
    limits.bufferBytes = 32 * 1024;
    ChildProcess child(shell("head -c 3000000 /dev/zero"), post(), limits);
    std::size_t received = 0;
    child.setOutputHandler([&](std::string_view chunk) { received += chunk.size(); });
    ASSERT_TRUE(child.start());
    std::this_thread::sleep_for(300ms);  // the main thread is busy: nothing is taken
    // The check allows 16384 bytes above the limit, 49152 in all, out of the 3,000,000 that the
    // child wants to write.
    EXPECT_LE(child.bufferedBytes(), limits.bufferBytes + 16384);
    EXPECT_TRUE(child.isRunning()) << "the pipe should hold the writer back";
    // The exact total shows that holding the writer back loses no output.
    ASSERT_TRUE(pumpUntil([&] { return received == 3000000; })) << received;
}

TEST_F(ChildProcessTest, DestructorEndsAProcessThatIgnoresSigterm) {
    pid_t pid = -1;
    const auto before = std::chrono::steady_clock::now();
    {
        ChildProcess::Limits limits;
        // The child ignores SIGTERM, so the destructor at the end of this block has to wait out
        // the grace period and then use force. The short value keeps that wait small.
        limits.terminateGrace = 200ms;
        ChildProcess child(shell("trap '' TERM; while :; do sleep 1; done"), post(), limits);
        ASSERT_TRUE(child.start());
        pid = child.pid();
        std::this_thread::sleep_for(100ms);  // let the shell set its trap
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // Reaped, so not even a zombie is left under that number.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST_F(ChildProcessTest, NoChunkArrivesAfterStopReading) {
    ChildProcess child(shell("echo one; sleep 0.2; echo two; sleep 5"), post());
    child.setOutputHandler([this](std::string_view chunk) { output += chunk; });
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(pumpUntil([&] { return output == "one\n"; }));
    child.stopReading();
    // Longer than the 0.2 seconds before the second echo, so "two" has been written by the time
    // the drain would deliver it.
    std::this_thread::sleep_for(400ms);
    platform.drain();
    EXPECT_EQ(output, "one\n");
}

}  // namespace
}  // namespace corvane
