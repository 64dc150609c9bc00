#include "console/ConsoleChannel.h"

#include "console/ChatLine.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "FakePlatform.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The view's length before the chunk arrives, and whether the chunk is then added to the old text
// or takes its place.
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

// Only the length before the chunk counts: at 16384 the four new characters are still added,
// giving 16388, while at 16385 the old text goes and only "next" is left.
INSTANTIATE_TEST_SUITE_P(Lengths, ConsoleCap,
                         ::testing::Values(CapCase{0, true}, CapCase{16383, true},
                                           CapCase{16384, true}, CapCase{16385, false},
                                           CapCase{40000, false}));

TEST(ConsoleOutput, BytesOutsideAsciiAndControlCharactersShowAsQuestionMarks) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console(controls, clock);
    std::string tapped;
    controls.setTextTap(outlet::theText,
                        [&tapped](std::string_view text, bool) { tapped.append(text); });
    // A player's name that retitles and clears a terminal, and a carriage return that
    // would forge a line of Corvane's in a log read with cat.
    const std::string chunk = std::string(
        "a\xc3\xa9\xff\x7f"
        "b\t\n\x1b]0;OWNED\a\x1b[2JEvil\r> [auto-kick] x\n\0z",
        45);
    console.gotData(chunk);
    const std::string shown = "a????b\t\n?]0;OWNED??[2JEvil?> [auto-kick] x\n?z";
    EXPECT_EQ(controls.text(outlet::theText), shown);
    EXPECT_EQ(tapped, shown);
    EXPECT_EQ(console.receivedSince(0), shown);
    EXPECT_EQ(console.receivedCount(), chunk.size());
}

struct InputLineCase {
    const char* name;
    std::string text;
    std::string line;
};

// GoogleTest calls this to show a parameter in its messages; the name stands in for texts full of
// control bytes.
void PrintTo(const InputLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerInputLine : public ::testing::TestWithParam<InputLineCase> {};

TEST_P(ServerInputLine, HoldsOnlyPrintableAsciiAndEndsInOneLineFeed) {
    EXPECT_EQ(serverInputLine(GetParam().text), GetParam().line);
}

// A well-formed character of several bytes gives one question mark, so the three bytes e2 82 ac
// become a single "?", whereas stray bytes give one each. A carriage return with a line feed gives
// two. The "nul" case states its length because a plain literal would end at the zero byte. The
// function at the end turns each name into part of the test's name, so the names must be unique
// and without spaces.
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
    // The order matters: the queued lines must be written before the input is closed, or the file
    // would lack them. Once cat has seen the end of its input and exited, the file holds all it
    // received.
    std::string finish() {
        console.waitUntilWritten();
        console.setProcess(nullptr);
        process->closeInput();  // cat ends at the end of its input
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (process->isRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        return test::readFile(received);
    }

    // The command line's way to the channel: "/..." raw, anything else as a chat line.
    void type(std::string_view field) {
        if (field.starts_with('/')) {
            console.adminCommand(std::string(field.substr(1)), {});
        } else {
            console.adminCommand(chatLine(field), {});
        }
    }

    test::TempDir dir;
    // Built from dir, so it must stay below it: members are initialised in the order of their
    // declaration.
    std::string received = dir.file("received");
    test::FakePlatform platform;
    Controls controls;
    VirtualClock clock;
    // Takes controls and clock by name, so both are declared before it.
    ConsoleChannel console{controls, clock};
    std::shared_ptr<ChildProcess> process;
};

TEST_F(ConsoleCommands, CommandFieldSendsChatLinesOrRawCommandsEachWithOneLineFeed) {
    for (const char* field :
         {"hello; quit", "/status", "/", "", " spaced", "caf\xc3\xa9", "\"quoted\"\nsecond"}) {
        type(field);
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
    EXPECT_DOUBLE_EQ(clock.elapsed().count(), 7 * 0.25);  // the pause after every command
}

TEST_F(ConsoleCommands, NoCommandCarriesASecondCommandOrBytesBeyondAscii) {
    for (const char* field : {"/say hi\nquit", "/kick 3\r\nquit", "/a\x01\x1b\x7f",
                              "fr\xc3\xa9"
                              "d",
                              "tab\there", "\"x\";\rquit"}) {
        type(field);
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
        // A last line without its line feed would mean a write was cut short.
        ASSERT_NE(end, std::string::npos);
        const std::string line = got.substr(at, end - at);
        EXPECT_TRUE(line == a || line == b) << "a mixed line of " << line.size();
        ++lines;
        at = end + 1;
    }
    // Twenty lines from each thread; the count shows that none was lost, which the check of each
    // line alone would not.
    EXPECT_EQ(lines, 40u);
}

TEST(ConsoleStuckServer, AnAbandonedLineIsNotedInTheConsole) {
    test::FakePlatform platform;
    Controls controls;
    VirtualClock clock;
    // The third argument is the time a write may take, kept short because the child below does not
    // read its input.
    ConsoleChannel console(controls, clock, 100ms);
    auto process = std::make_shared<ChildProcess>(
        ChildSpec{"/bin/sh", "", {"-c", "sleep 30"}},
        [&](std::function<void()> fn) { platform.postToMain(std::move(fn)); });
    ASSERT_TRUE(process->start());
    console.setProcess(process);
    // One mebibyte, more than the pipe takes while nothing is read, so the write runs into its
    // time-out.
    console.talkToServer(std::string(1 << 20, 'x'));
    console.waitUntilWritten();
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
    // The mark is a count of characters received so far, here 9. The next chunk brings the count
    // to 18, so nine characters are fresh, whatever the view holds.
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
    // Fills the record exactly. The 12 characters that follow push out the 12 oldest, so the size
    // stays at receivedKeep and the end is the newest text.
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

// A server input that records each line with the time it arrived, and can hold a write
// until the test lets it go.
class RecordingProcess final : public ServerProcess {
  public:
    explicit RecordingProcess(Clock& clock) : clock_(clock) {}
    void setOutputHandler(OutputHandler) override {}
    bool start() override { return true; }
    std::string startFailure() const override { return {}; }
    bool signalGroup(int) override { return false; }
    bool isRunning() override { return true; }
    void stopReading() override {}
    void terminate() override {}
    // The line is recorded before the wait, so waitForLines() can see a line whose write has not
    // returned yet. The wait gives up the mutex, which lets release() and lines() in while the
    // writer is held.
    WriteStatus write(std::string_view bytes, std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        lines_.emplace_back(std::string(bytes), clock_.now().time_since_epoch().count());
        writers_.push_back(std::this_thread::get_id());
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        return WriteStatus::written;
    }
    // Takes effect at the next write; no thread waits for this value to become true, so none is
    // woken.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Has no time limit: it returns only when n lines have been recorded since the process was
    // made, earlier parts of a test included.
    void waitForLines(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return lines_.size() >= n; });
    }
    // Returns a copy made under the lock, so a test can go through it while a writer adds more.
    std::vector<std::pair<std::string, double>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The thread that wrote each line.
    std::vector<std::thread::id> writers() const {
        std::lock_guard lock(mutex_);
        return writers_;
    }

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    // Shared by two kinds of waiters, those waiting for more lines and writers waiting to be let
    // go, so both sides use notify_all and check their own condition again.
    std::condition_variable changed_;
    bool holding_ = false;
    std::vector<std::pair<std::string, double>> lines_;
    // Runs parallel to lines_: the same index belongs to the same write.
    std::vector<std::thread::id> writers_;
};

class ConsoleWriter : public ::testing::Test {
  protected:
    // The body runs after the members are initialised, so process already exists here although it
    // is declared last.
    ConsoleWriter() { console.setProcess(process); }
    Controls controls;
    VirtualClock clock;
    ConsoleChannel console{controls, clock};
    std::shared_ptr<RecordingProcess> process = std::make_shared<RecordingProcess>(clock);
};

TEST_F(ConsoleWriter, TheMainThreadHandsLinesOverAndGoesOnWhileTheServerHasNotTakenThem) {
    process->hold();
    console.talkToServer("say one");
    console.talkToServer("say two");
    process->waitForLines(1);  // the writer is stuck in the first write; we are not
    // The first write has not returned, so the second line is still queued and cannot have been
    // recorded.
    EXPECT_EQ(process->lines().size(), 1u);
    process->release();
    console.waitUntilWritten();
    ASSERT_EQ(process->lines().size(), 2u);
    EXPECT_EQ(process->lines()[1].first, "say two\n");
}

TEST_F(ConsoleWriter, AKickKeepsItsTwoLinesAQuarterSecondApartWithASupervisionLineCalledBetween) {
    process->hold();
    console.talkLines({"say ---- The admin is kicking Bob...", "clientkick 12"});
    process->waitForLines(1);  // the announcement is being written
    double statusReturnedAt = -1;
    std::size_t linesWhenStatusReturned = 0;
    // The two results are written by this thread and read after join(), so they need no lock of
    // their own.
    std::thread supervision([&] {
        console.talkToServer("status");
        statusReturnedAt = clock.now().time_since_epoch().count();
        linesWhenStatusReturned = process->lines().size();
    });
    // "status" is handed over while the kick's command still waits for its turn.
    while (console.pendingJobs() < 3) std::this_thread::yield();
    // Three jobs are pending but one line is recorded: the line being written still counts as
    // pending.
    EXPECT_EQ(process->lines().size(), 1u);
    process->release();
    supervision.join();
    const auto lines = process->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "say ---- The admin is kicking Bob...\n");
    EXPECT_EQ(lines[1].first, "clientkick 12\n");
    EXPECT_EQ(lines[2].first, "status\n");
    // The clock moves only by the pauses, so the lines stand at 0, 0.25 and 0.5 seconds, and the
    // supervision call returns at 0.75.
    EXPECT_DOUBLE_EQ(lines[1].second - lines[0].second, 0.25);
    EXPECT_DOUBLE_EQ(lines[2].second - lines[1].second, 0.25);
    // The supervision thread goes on only once its line is written and paused after.
    EXPECT_EQ(linesWhenStatusReturned, 3u);
    EXPECT_DOUBLE_EQ(statusReturnedAt, lines[2].second + 0.25);
}

// The supervision loop's own line, with nothing before it, is written and paused after on
// its own thread, so an idle run's poll does not wake the writer thread; a line the main
// thread hands over meanwhile waits for that pause.
TEST_F(ConsoleWriter, ALineWithNothingBeforeItIsWrittenByTheThreadThatWaitsForIt) {
    std::thread::id supervisionId;
    double statusReturnedAt = -1;
    std::thread alone([&] {
        supervisionId = std::this_thread::get_id();
        console.talkToServer("status");
        statusReturnedAt = clock.now().time_since_epoch().count();
    });
    alone.join();
    // The call returns after its own pause, and the clock has moved by nothing else.
    EXPECT_DOUBLE_EQ(statusReturnedAt, 0.25);
    EXPECT_EQ(process->writers().at(0), supervisionId);

    process->hold();
    std::thread supervision([&] {
        supervisionId = std::this_thread::get_id();
        console.talkToServer("status");
    });
    // Two, because the line from the first half of the test is still in the list. Waiting for it
    // makes certain that "status" is being written before the main thread hands over its chat
    // line.
    process->waitForLines(2);
    console.talkToServer("say hello");  // the main thread goes on at once
    process->release();
    supervision.join();
    console.waitUntilWritten();
    const auto lines = process->lines();
    const auto writers = process->writers();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].first, "status\n");
    EXPECT_EQ(lines[2].first, "say hello\n");
    EXPECT_DOUBLE_EQ(lines[2].second - lines[1].second, 0.25);
    EXPECT_EQ(writers[1], supervisionId);
    // Neither the supervision thread nor the main thread wrote the chat line, so it was the
    // channel's own writer thread.
    EXPECT_NE(writers[2], supervisionId);
    EXPECT_NE(writers[2], std::this_thread::get_id());
}

TEST_F(ConsoleWriter, WorkAfterTheLinesRunsOnceTheyAreWrittenAndTheDelayHasPassed) {
    console.talkLines({"say a", "say b"});
    // The work runs on another thread; the future both carries the time across and makes the test
    // wait for it.
    std::promise<double> ranAt;
    console.afterLines(Duration(0.5),
                       [&] { ranAt.set_value(clock.now().time_since_epoch().count()); });
    EXPECT_DOUBLE_EQ(ranAt.get_future().get(), 1.0);  // two pauses, then half a second
}

TEST_F(ConsoleWriter, OrderIsKeptAcrossThreads) {
    std::thread supervision([&] {
        for (int i = 0; i < 50; ++i) console.talkToServer("s" + std::to_string(i));
    });
    for (int i = 0; i < 50; ++i) console.talkToServer("m" + std::to_string(i));
    supervision.join();
    console.waitUntilWritten();
    // One counter for each sender. How the two threads' lines mix is left open, but the numbers of
    // each must rise without a gap or a repeat.
    int nextS = 0, nextM = 0;
    for (const auto& [line, at] : process->lines()) {
        if (line[0] == 's') {
            EXPECT_EQ(line, "s" + std::to_string(nextS++) + "\n");
        } else {
            EXPECT_EQ(line, "m" + std::to_string(nextM++) + "\n");
        }
    }
    EXPECT_EQ(nextS, 50);
    EXPECT_EQ(nextM, 50);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The console as its simplest form reads: each byte above 127, each control character but
// tab and line feed, and DEL as "?", appended while the view holds at most the cap and
// replacing it beyond, and a record trimmed from the front.
struct SimpleConsole {
    std::string view;
    // The newest decoded output, at most receivedKeep characters.
    std::string recent;
    // The total ever received. It is not reduced when recent is trimmed, so a mark taken earlier
    // keeps its meaning.
    std::uint64_t received = 0;

    static std::string decode(std::string_view bytes) {
        std::string text(bytes);
        for (char& c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 126 || (byte < 0x20 && c != '\t' && c != '\n')) c = '?';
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
    // Equal texts give an empty string, which is what the callers compare with. If one text is the
    // beginning of the other, the position reported is the length of the shorter.
    if (got == expected) return {};
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at);
}

// Bytes of every kind: plain text with line feeds, bytes above 127, control characters.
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
            constexpr unsigned char edges[] = {0x00, 0x7f, 0x80, 0xff, '\n', '?',
                                               0xc3, '\t', '\r', 0x1f, 0x20};
            c = static_cast<char>(edges[pick % sizeof edges]);
        }
    }
    return bytes;
}

TEST(ConsoleDecode, AgreesWithTheByteByByteRuleAtEveryLengthAndAlignment) {
    // A fixed seed, so a failure comes back with the same bytes on the next run.
    std::mt19937 random(7);
    const std::string pool = randomBytes(random, 4096) + std::string(256, '\x80');
    // Offsets 0 to 31 shift the start through a whole block of 32, and the lengths cover whole
    // blocks with and without a rest: 200, for example, is six blocks and 8 bytes.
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
        // Starts with 0, so the oldest mark soon lies further back than the record reaches and
        // must give the whole record.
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
            // The bytes before the offset are filled as well but not passed on, so a read before
            // the start of the view would bring in foreign characters.
            const std::string buffer = randomBytes(random, offset + length);
            const std::string_view chunk(buffer.data() + offset, length);
            if (random() % 50 == 0) {
                // The launch's banner replaces the view; the record goes on.
                controls.setText(outlet::theText, "banner\n");
                // Only the view changes in the model too; its record and total stay as they are,
                // so later marks still have to agree.
                simple.view = "banner\n";
            }
            console.gotData(chunk);
            simple.gotData(chunk);
            // Compared after each chunk rather than at the end, so a failure names the first step
            // at which the two part.
            ASSERT_EQ(difference(controls.text(outlet::theText), simple.view), "")
                << "seed " << seed << " step " << step;
            ASSERT_EQ(console.receivedCount(), simple.received);
            if (random() % 4 == 0) marks.push_back(console.receivedCount());
            // The oldest mark, a random earlier one, the newest, a point up to 39999 characters
            // back, and one past the end. The minimum keeps the unsigned subtraction from going
            // below zero, and the mark past the end must give an empty text.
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

namespace corvane {
namespace {

// The answer to a "status" is looked for from exactly where it was asked for: not in the
// output before, not in the rest of a line begun before, and however long the output
// that comes first. The notice comes once for each change of what has arrived.
TEST(ConsoleStatusAnswer, IsReadFromWhereItWasAskedForAndToldWhenItChanges) {
    Controls controls;
    VirtualClock clock;
    ConsoleChannel channel(controls, clock);
    int notices = 0;
    channel.setStatusAnswerNotice([&] { ++notices; });
    channel.gotData("map: old\n\nBob: the next poll will say map: fo");
    channel.lookForStatusAnswer();
    channel.gotData("rged\n\n");  // the rest of Bob's line, then an empty line
    EXPECT_FALSE(channel.hasStatusAnswerNews());
    channel.gotData(std::string(5 * receivedKeep, 'x') + "\nServer is not running.\n");
    EXPECT_EQ(notices, 1);
    std::optional<StatusReading> news = channel.statusAnswerNews();
    ASSERT_TRUE(news.has_value());
    EXPECT_TRUE(news->notRunningSeen);
    EXPECT_FALSE(news->answer.has_value());
    EXPECT_FALSE(channel.statusAnswerNews().has_value());  // told once
    channel.gotData("map: dm/mohdm1\nnum score ping name\n--- ----- ----\n");
    EXPECT_EQ(notices, 2);  // the map line, before its rows
    channel.gotData("  3     5   50 Alice            0 10.0.0.5:12203          1234 25000\n");
    EXPECT_EQ(notices, 2);
    channel.gotData("\n");
    EXPECT_EQ(notices, 3);
    news = channel.statusAnswerNews();
    ASSERT_TRUE(news && news->answer && news->answer->players);
    EXPECT_EQ(news->answer->map, "dm/mohdm1");
    EXPECT_EQ(news->answer->players->size(), 1u);
    channel.gotData("map: later\n\n");  // after the whole answer nothing more is read
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(channel.statusAnswerNews().has_value());
}

}  // namespace
}  // namespace corvane
