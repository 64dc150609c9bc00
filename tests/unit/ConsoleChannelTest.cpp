#include "server/ConsoleChannel.h"

#include "server/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakePlatform.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct CapCase {
    std::size_t before;
    bool appended;
};

class ConsoleCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ConsoleCap, AppendsUpToTheCapAndReplacesBeyondIt) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console(controls, clock);
    const std::string old(GetParam().before, 'o');
    controls.setText(outlet::theText, old);
    console.gotData("next");
    EXPECT_EQ(controls.text(outlet::theText), GetParam().appended ? old + "next" : "next");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConsoleCap,
                         ::testing::Values(CapCase{0, true}, CapCase{16383, true},
                                           CapCase{16384, true}, CapCase{16385, false},
                                           CapCase{40000, false}));

TEST(ConsoleOutput, BytesOutsideAsciiShowAsQuestionMarks) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console(controls, clock);
    console.gotData(
        std::string_view("a\xc3\xa9\xff\x7f"
                         "b\n",
                         7));
    EXPECT_EQ(controls.text(outlet::theText),
              "a???\x7f"
              "b\n");
}

// The commands a console sends, as a real process (cat into a file) receives them.
class ConsoleCommands : public ::testing::Test {
  protected:
    ConsoleCommands() {
        process = std::make_shared<ChildProcess>(
            ChildSpec{"/bin/sh", "", {"-c", "cat > '" + received + "'"}},
            [this](std::function<void()> fn) { platform.postToMain(std::move(fn)); });
        EXPECT_TRUE(process->start());
        console.setProcess(process);
    }
    std::string finish() {
        console.setProcess(nullptr);
        process->closeInput();  // cat ends at the end of its input
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (process->isRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        return test::readFile(received);
    }

    test::TempDir dir;
    std::string received = dir.file("received");
    test::FakePlatform platform;
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console{controls, clock};
    std::shared_ptr<ChildProcess> process;
};

TEST_F(ConsoleCommands, CommandFieldSendsChatLinesOrRawCommandsEachWithOneLineFeed) {
    for (const char* field :
         {"hello; quit", "/status", "/", "", " spaced", "caf\xc3\xa9", "\"quoted\"\nsecond"}) {
        controls.setText(outlet::rconCommandText, field);
        console.rconCommand();
    }
    EXPECT_EQ(finish(),
              "say hello, quit\n"
              "status\n"
              "\n"
              "say \n"
              "say  spaced\n"
              "say caf?\n"
              "say 'quoted'second\n");
    EXPECT_EQ(controls.text(outlet::manServerStatus), "A message was sent by the admin.");
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::blue);
    EXPECT_FALSE(controls.animating(outlet::manSpinner));
    EXPECT_EQ(controls.text(outlet::rconCommandText), "\"quoted\"\nsecond");  // kept
    EXPECT_DOUBLE_EQ(clock.elapsed().count(), 7 * 0.25);  // the pause after every command
}

TEST_F(ConsoleCommands, LinesFromTwoThreadsArriveWhole) {
    const std::string a(5000, 'a'), b(5000, 'b');  // longer than one atomic pipe write
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) console.talkToServer(a);
    });
    for (int i = 0; i < 20; ++i) console.talkToServer(b);
    other.join();
    const std::string got = finish();
    std::size_t lines = 0;
    for (std::size_t at = 0; at < got.size();) {
        const std::size_t end = got.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = got.substr(at, end - at);
        EXPECT_TRUE(line == a || line == b) << "a mixed line of " << line.size();
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 40u);
}

TEST(ConsoleStuckServer, AnAbandonedLineIsNotedInTheConsole) {
    test::FakePlatform platform;
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console(controls, clock, 100ms);
    auto process = std::make_shared<ChildProcess>(
        ChildSpec{"/bin/sh", "", {"-c", "sleep 30"}},
        [&](std::function<void()> fn) { platform.postToMain(std::move(fn)); });
    ASSERT_TRUE(process->start());
    console.setProcess(process);
    console.talkToServer(std::string(1 << 20, 'x'));
    EXPECT_NE(controls.text(outlet::theText).find("did not take a command"), std::string::npos);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(ConsoleReceived, GivesOnlyWhatArrivedAfterTheMarkWhateverTheViewShows) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel channel(controls, clock);
    channel.gotData("map: old\n");
    const std::uint64_t mark = channel.receivedCount();
    controls.setText(outlet::theText, "banner\n");  // the view is replaced; the record is not
    channel.gotData("map: new\n");
    EXPECT_EQ(channel.receivedSince(mark), "map: new\n");
    EXPECT_EQ(channel.receivedSince(channel.receivedCount()), "");
}

TEST(ConsoleReceived, KeepsOnlyTheNewestOutputWhenAFloodFollowsTheMark) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel channel(controls, clock);
    const std::uint64_t mark = channel.receivedCount();
    channel.gotData(std::string(receivedKeep, 'x'));  // also resets the view by its cap
    channel.gotData("map: fresh\n\n");
    const std::string fresh = channel.receivedSince(mark);
    EXPECT_EQ(fresh.size(), receivedKeep);
    EXPECT_TRUE(fresh.ends_with("map: fresh\n\n"));
}

}  // namespace
}  // namespace corvane
