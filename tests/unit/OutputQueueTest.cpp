#include "frontends/headless/OutputQueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "common/Text.h"
#include "common/UniqueFd.h"

namespace corvane::headless {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = UniqueFd(fds[0]);
        write = UniqueFd(fds[1]);
    }
    // Everything the pipe holds now.
    std::string drain() {
        std::string all;
        char buffer[65536];
        for (;;) {
            pollfd p{read.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) return all;
            const ssize_t n = ::read(read.get(), buffer, sizeof buffer);
            if (n <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }
    UniqueFd read, write;
};

std::string numberedLine(int i) {
    return "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), 'x') +
           "\n";
}

// The reader stops reading: pushes never wait, the oldest whole lines give way, and when
// the reader comes back it gets the head, the count of what was dropped and the newest.
TEST(OutputQueue, AStalledReaderCostsTheOldestWholeLinesNeverAWait) {
    Pipe pipe;
    const std::size_t capacity = 256 * 1024;
    std::size_t pushed = 0;
    int lines = 0;
    // The reader has stopped: the pipe is full before the first push.
    ::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '\n');
    std::size_t filled = 0;
    while (::write(pipe.write.get(), filler.data(), filler.size()) > 0) filled += filler.size();
    ::fcntl(pipe.write.get(), F_SETFL, 0);
    std::string output;
    {
        OutputQueue queue(pipe.write.get(), capacity);
        // In pieces that do not end at line ends, as server output arrives.
        std::string pending;
        for (; pushed < 8 * 1024 * 1024; ++lines) {
            pending += numberedLine(lines);
            if (pending.size() > 1000) {
                queue.push(std::string_view(pending).substr(0, 777));
                pushed += 777;
                pending.erase(0, 777);
            }
        }
        queue.push(pending);
        pushed += pending.size();
        EXPECT_FALSE(queue.flushUntil(std::chrono::steady_clock::now() + 50ms));
        // The reader comes back.
        output = pipe.drain();
        EXPECT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + 10s));
        output += pipe.drain();
        ASSERT_GE(output.size(), filled);
        output.erase(0, filled);
        // Every gap is announced where it is; together they are everything dropped (what
        // came out, less the notices, plus what they announce, is what went in).
        unsigned long long announced = 0;
        std::size_t noticeBytes = 0;
        for (auto at = output.find('['); at != std::string::npos; at = output.find('[', at + 1)) {
            const auto end = output.find(" bytes of console output dropped]\n", at);
            ASSERT_NE(end, std::string::npos);
            const unsigned long long bytes = std::stoull(output.substr(at + 1, end - at - 1));
            announced += bytes;
            noticeBytes += droppedNotice(bytes).size();
        }
        EXPECT_GT(announced, 0u);
        EXPECT_EQ(output.size() - noticeBytes + announced, pushed);
        // What waits is the capacity, and at most one batch the writer had taken.
        EXPECT_LE(output.size(), capacity + 2 * 65536 + 1024);  // a batch is under 128 KiB
    }
    // Every line is whole and in order; lines are missing only where a notice stands.
    int expected = 0;
    bool afterNotice = false;
    int gaps = 0;
    for (const std::string& line : splitKeepingEmpty(output, "\n")) {
        if (line.empty()) continue;
        if (line.starts_with("[")) {
            afterNotice = true;
            ++gaps;
            continue;
        }
        ASSERT_TRUE(line.starts_with("line ")) << line;
        const int n = std::stoi(line.substr(5));
        if (afterNotice) {
            EXPECT_GT(n, expected);
        } else {
            EXPECT_EQ(n, expected);
        }
        afterNotice = false;
        EXPECT_EQ(line + "\n", numberedLine(n));
        expected = n + 1;
    }
    // The writer announces drops it saw before its one batch in flight, and those after.
    EXPECT_GE(gaps, 1);
    EXPECT_LE(gaps, 2);
    EXPECT_EQ(expected, lines);  // the newest line is there
}

TEST(OutputQueue, AReaderThatIsGoneMakesEverythingGoNowhere) {
    ::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.read.reset();
    OutputQueue queue(pipe.write.get(), 4096);
    for (int i = 0; i < 10000; ++i) queue.push(numberedLine(i));
    EXPECT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + 10s));
}

TEST(OutputQueue, AReaderThatKeepsUpGetsEverythingAsItCame) {
    Pipe pipe;
    std::string expected, got;
    {
        OutputQueue queue(pipe.write.get(), 4096);
        for (int i = 0; i < 200; ++i) {
            expected += numberedLine(i);
            queue.push(numberedLine(i));
            if (i % 10 == 0) {
                ASSERT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + 10s));
                got += pipe.drain();
            }
        }
        ASSERT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + 10s));
        got += pipe.drain();
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace corvane::headless
