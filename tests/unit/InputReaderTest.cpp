// The headless program's standard input as a pipe: what a line limit means for a writer
// that never ends a line (/dev/zero), and for the last line of a file without a line feed.
#include "frontends/headless/InputReader.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "common/UniqueFd.h"

namespace corvane::headless {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Lines and reports as the reader's thread tells them.
class Received {
  public:
    void line(std::string text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(text));
        changed_.notify_all();
    }
    void report(const std::string& text) {
        std::lock_guard lock(mutex_);
        reports_.push_back(text);
    }
    // Waits until count lines have come.
    bool waitFor(std::size_t count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
    }
    // Long lines shown by their size, so a failure stays readable.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> shown;
        for (const std::string& line : lines_) {
            shown.push_back(line.size() > 80 ? std::to_string(line.size()) + " bytes" : line);
        }
        return shown;
    }
    std::vector<std::string> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::string> reports_;
};

struct Pipe {
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    void put(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(write.get(), bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    UniqueFd read, write;
};

const std::string kIgnored =
    "corvane: a line longer than 65536 bytes on standard input was ignored";

TEST(InputReaderTest, ALineOverTheLimitIsDroppedWholeAndALastLineWithoutALineFeedIsTaken) {
    Pipe pipe;
    Received received;
    InputReader reader(
        pipe.read.get(), [&](std::string line) { received.line(std::move(line)); },
        [&](const std::string& line) { received.report(line); });
    // The longest line taken, then one byte more whose tail would be a command.
    const std::string longest(kMaxInputLine, 'a');
    pipe.put("first\n" + longest + "\n");
    pipe.put(std::string(kMaxInputLine - 4, 'b'));
    pipe.put("/quit\nnext\nlast");
    pipe.write.reset();
    ASSERT_TRUE(received.waitFor(4, 10s)) << received.lines().size();
    EXPECT_THAT(received.lines(), ElementsAre("first", "65536 bytes", "next", "last"));
    EXPECT_THAT(received.reports(), ElementsAre(kIgnored));
}

// Peak resident memory since the mark, in KiB, or nothing where the system does not say.
std::optional<long> peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return std::nullopt;
}

bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A sanitizer's own memory would hide the reader's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMemoryIsTheReaders = false;
#else
constexpr bool kPeakMemoryIsTheReaders = true;
#endif

TEST(InputReaderTest, InputThatNeverEndsALineKeepsTheReaderSmallAndQuick) {
    ::signal(SIGPIPE, SIG_IGN);  // the writer may outlive a failed reader
    Pipe pipe;
    Received received;
    const bool marked = resetPeakResident();
    const auto before = peakResidentKiB();
    std::optional<InputReader> reader(
        std::in_place, pipe.read.get(), [&](std::string line) { received.line(std::move(line)); },
        [&](const std::string& line) { received.report(line); });
    // 32 MiB without a line feed, as from /dev/zero, then a command.
    std::thread writer([&] {
        const std::string zeros(64 * 1024, '\0');
        for (int i = 0; i < 512; ++i) pipe.put(zeros);
        pipe.put("\n!players\n");
        pipe.write.reset();
    });
    // Each byte looked at once: a reader that searched all it holds at each read would
    // take hours over this.
    const bool arrived = received.waitFor(1, 60s);
    reader.reset();
    pipe.read.reset();  // a writer still writing stops
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_THAT(received.lines(), ElementsAre("!players"));
    EXPECT_THAT(received.reports(), ElementsAre(kIgnored));
    const auto after = peakResidentKiB();
    if (!kPeakMemoryIsTheReaders || !marked || !before || !after) {
        GTEST_SKIP() << "the peak memory of this build says nothing of the reader";
    }
    EXPECT_LT(*after - *before, 8 * 1024) << "KiB more at the peak";
}

}  // namespace
}  // namespace corvane::headless
