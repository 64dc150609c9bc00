#include "server/ConsoleChannel.h"

#include "server/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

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

namespace corvane {
namespace {

// The console as its simplest form reads: each byte above 127 as "?", appended while the
// view holds at most the cap and replacing it beyond, and a record trimmed from the front.
struct SimpleConsole {
    std::string view;
    std::string recent;
    std::uint64_t received = 0;

    static std::string decode(std::string_view bytes) {
        std::string text(bytes);
        for (char& c : text) {
            if (static_cast<unsigned char>(c) > 127) c = '?';
        }
        return text;
    }
    void gotData(std::string_view chunk) {
        const std::string text = decode(chunk);
        received += text.size();
        recent += text;
        if (recent.size() > receivedKeep) recent.erase(0, recent.size() - receivedKeep);
        if (view.size() > consoleCap) {
            view = text;
        } else {
            view += text;
        }
    }
    std::string since(std::uint64_t mark) const {
        if (mark >= received) return {};
        const std::uint64_t fresh = received - mark;
        if (fresh >= recent.size()) return recent;
        return recent.substr(recent.size() - static_cast<std::size_t>(fresh));
    }
};

// Where two long texts part, instead of both texts in full.
std::string difference(const std::string& got, const std::string& expected) {
    if (got == expected) return {};
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at);
}

// Bytes of every kind: plain text with line feeds, bytes above 127, NUL and DEL.
std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    const int kind = static_cast<int>(random() % 4);
    for (char& c : bytes) {
        const unsigned pick = random();
        if (kind == 0) {
            c = pick % 50 == 0 ? '\n' : static_cast<char>(' ' + pick % 95);  // text
        } else if (kind == 1) {
            c = static_cast<char>(pick % 256);  // anything
        } else if (kind == 2) {
            // Text with a rare stray byte, so a block of 32 holds one or none.
            c = pick % 97 == 0 ? static_cast<char>(0x80 + pick % 128) : 'a';
        } else {
            constexpr unsigned char edges[] = {0x00, 0x7f, 0x80, 0xff, '\n', '?', 0x3f, 0xc3};
            c = static_cast<char>(edges[pick % sizeof edges]);
        }
    }
    return bytes;
}

TEST(ConsoleDecode, AgreesWithTheByteByByteRuleAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    const std::string pool = randomBytes(random, 4096) + std::string(256, '\x80');
    for (std::size_t offset = 0; offset < 32; ++offset) {
        for (std::size_t length = 0; length <= 200; ++length) {
            const std::string_view bytes(pool.data() + offset, length);
            ASSERT_EQ(decodeConsoleOutput(bytes), SimpleConsole::decode(bytes))
                << "offset " << offset << ", length " << length;
        }
    }
    // Every byte value at every place of two blocks of 32, among ASCII.
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < 64; ++at) {
            std::string bytes(64, 'x');
            bytes[at] = static_cast<char>(value);
            ASSERT_EQ(decodeConsoleOutput(bytes), SimpleConsole::decode(bytes))
                << "byte " << value << " at " << at;
        }
    }
}

TEST(ConsoleDifferential, ViewAndRecordMatchTheSimpleConsoleOverRandomChunks) {
    // Lengths around the vector steps, the cap and the record's size and wrap.
    const std::size_t edges[] = {0,     1,     15,    16,    31,    32,    33,
                                 63,    64,    65,    100,   4096,  16383, 16384,
                                 16385, 32767, 32768, 32769, 40000, 65536, 70001};
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        Controls controls;
        VirtualClock clock;
        ConsoleChannel console(controls, clock);
        SimpleConsole simple;
        std::vector<std::uint64_t> marks{0};
        for (int step = 0; step < 400; ++step) {
            const unsigned pick = random();
            std::size_t length;
            if (pick % 3 == 0) {
                length = edges[random() % std::size(edges)];
            } else if (pick % 3 == 1) {
                // Exactly to the record's wrap point, or one past it.
                length = receivedKeep - simple.received % receivedKeep + random() % 2;
            } else {
                length = random() % 9000;
            }
            // Views that start anywhere, as a read into a larger buffer gives them.
            const std::size_t offset = random() % 32;
            const std::string buffer = randomBytes(random, offset + length);
            const std::string_view chunk(buffer.data() + offset, length);
            if (random() % 50 == 0) {
                // The launch's banner replaces the view; the record goes on.
                controls.setText(outlet::theText, "banner\n");
                simple.view = "banner\n";
            }
            console.gotData(chunk);
            simple.gotData(chunk);
            ASSERT_EQ(difference(controls.text(outlet::theText), simple.view), "")
                << "seed " << seed << " step " << step;
            ASSERT_EQ(console.receivedCount(), simple.received);
            if (random() % 4 == 0) marks.push_back(console.receivedCount());
            for (const std::uint64_t mark :
                 {marks.front(), marks[random() % marks.size()], marks.back(),
                  simple.received - std::min<std::uint64_t>(simple.received, random() % 40000),
                  simple.received + 1}) {
                ASSERT_EQ(difference(console.receivedSince(mark), simple.since(mark)), "")
                    << "seed " << seed << " step " << step << " mark " << mark;
            }
        }
    }
}

}  // namespace
}  // namespace corvane
