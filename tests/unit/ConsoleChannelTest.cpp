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

struct InputLineCase {
    const char* name;
    std::string text;
    std::string line;
};

void PrintTo(const InputLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerInputLine : public ::testing::TestWithParam<InputLineCase> {};

TEST_P(ServerInputLine, HoldsOnlyPrintableAsciiAndEndsInOneLineFeed) {
    EXPECT_EQ(serverInputLine(GetParam().text), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerInputLine,
    ::testing::Values(InputLineCase{"empty", "", "\n"},
                      InputLineCase{"printable", " !\"#;az~{}", " !\"#;az~{}\n"},
                      InputLineCase{"lineFeed", "status\nquit", "status?quit\n"},
                      InputLineCase{"carriageReturn", "say a\r\nquit\r", "say a??quit?\n"},
                      InputLineCase{"nul", std::string("a\0b", 3), "a?b\n"},
                      InputLineCase{"controls", "\x01\x07\t\x0b\x0c\x1b[2J\x1f", "??????[2J?\n"},
                      InputLineCase{"delete", "a\x7f", "a?\n"},
                      InputLineCase{"utf8", "caf\xc3\xa9 \xe2\x82\xac", "caf? ?\n"},
                      InputLineCase{"strayBytes", "\x80\xff\xc3", "???\n"},
                      InputLineCase{"nextLine",
                                    "a\xc2\x85"
                                    "b\xe2\x80\xa8"
                                    "c",
                                    "a?b?c\n"}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST_F(ConsoleCommands, NoCommandCarriesASecondCommandOrBytesBeyondAscii) {
    for (const char* field : {"/say hi\nquit", "/kick 3\r\nquit", "/a\x01\x1b\x7f",
                              "fr\xc3\xa9"
                              "d",
                              "tab\there", "\"x\";\rquit"}) {
        controls.setText(outlet::rconCommandText, field);
        console.rconCommand();
    }
    using namespace std::string_literals;
    console.talkToServer("say ---- Al\x02ice\x00 is in the lead"s);
    EXPECT_EQ(finish(),
              "say hi?quit\n"
              "kick 3??quit\n"
              "a???\n"
              "say fr?d\n"
              "say tab?here\n"
              "say 'x',quit\n"
              "say ---- Al?ice? is in the lead\n");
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
