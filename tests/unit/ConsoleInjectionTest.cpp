// Text from players and administrators inside the lines Corvane sends, read as the engine
// reads its console: every line must stay one command, the one Corvane meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "EngineCommandSplit.h"
#include "common/Clock.h"
#include "console/ChatLine.h"
#include "schedule/MessageCycle.h"
#include "server/Announcements.h"
#include "server/AutoKick.h"
#include "server/LiveCommands.h"

namespace corvane {
namespace {

using Words = std::vector<std::string>;
using Commands = std::vector<Words>;

struct RecordedCase {
    const char* input;
    Commands commands;
};

void PrintTo(const RecordedCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class EngineModel : public ::testing::TestWithParam<RecordedCase> {};

// Each input was written to the standard input of ioquake3's dedicated server (Debian's
// ioquake3-server 1.36+u20221123) in one write; what its "echo" and "say" printed shows
// the commands it ran. The model must read them the same way.
TEST_P(EngineModel, ReadsTheInputAsTheRealEngineDid) {
    EXPECT_EQ(test::engineCommands(GetParam().input), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    RecordedFromTheEngine, EngineModel,
    ::testing::Values(
        RecordedCase{"echo A1 /* x */ echo INJ1\n", {{"echo", "A1"}, {"echo", "INJ1"}}},
        RecordedCase{"echo A2 // x ; echo INJ2\n", {{"echo", "A2"}}},
        RecordedCase{"echo A3 /*/ echo INJ3\n", {{"echo", "A3"}, {"echo", "INJ3"}}},
        RecordedCase{"echo A4 */* echo INJ4 */ echo B4\n", {{"echo", "A4", "*"}, {"echo", "B4"}}},
        RecordedCase{"echo A5 /**/ echo INJ5\n", {{"echo", "A5"}, {"echo", "INJ5"}}},
        RecordedCase{"echo A6 / * * / echo NO6\n",
                     {{"echo", "A6", "/", "*", "*", "/", "echo", "NO6"}}},
        RecordedCase{"echo A7 / / / echo NO7\n", {{"echo", "A7", "/", "/", "/", "echo", "NO7"}}},
        RecordedCase{"echo A9 \"q /* */ echo NO9\"\n", {{"echo", "A9", "q /* */ echo NO9"}}},
        RecordedCase{"echo A11 / ** / echo NO11\n",
                     {{"echo", "A11", "/", "**", "/", "echo", "NO11"}}},
        RecordedCase{"echo A13 * / * echo NO13\n",
                     {{"echo", "A13", "*", "/", "*", "echo", "NO13"}}},
        // An open "/*" runs on over the line break: the next line of the same read is lost.
        RecordedCase{"echo C1 /* open\necho C2\n", {{"echo", "C1"}}},
        // A quote inside the comment hides its end from the buffer, not from the words.
        RecordedCase{"echo D1 /* \" */ echo D2\n", {{"echo", "D1", "echo", "D2"}}},
        RecordedCase{"say hi /* x */ echo INJ\n", {{"say", "hi"}, {"echo", "INJ"}}},
        RecordedCase{"echo E1 // c\necho E2\n", {{"echo", "E1"}, {"echo", "E2"}}},
        RecordedCase{"echo F1; echo F2\n", {{"echo", "F1"}, {"echo", "F2"}}}));

// The hostile texts: comment marks alone, overlapping and inside words, names that shut a
// real server down or ran commands on it, and the older ways out (";", quotes, line breaks).
const char* const kHostile[] = {
    "///",
    "/*/",
    "*/*",
    "/**/",
    "x/**/quit now",
    "x/**/echo PWNED",
    "hi /* x */ echo INJ",
    "http://x",
    "a//b;c",
    "*/echo INJ",
    "/*",
    "x/\n/echo INJ",
    "x/\r*/echo INJ",
    "\"/*\" */ echo INJ",
    "a;quit",
    "a\"b;quit\"",
    "line\nquit",
    "/*/*/*/",
};

// The text the players should read: every character that is not a blank, after the
// safe mapping of ";", quotes and line breaks.
std::string visible(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r') continue;
        out += c == ';' ? ',' : c == '"' ? '\'' : c;
    }
    return out;
}

std::string joined(const Words& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) out += words[i];
    return out;
}

// The lines as sent, each ended by its line feed, read once one by one and once all in one
// read (a busy server takes several at a frame): each line must be one command, its first
// word the one given, and nothing of one line may reach the next.
void expectOneCommandEach(const std::vector<std::string>& lines, const Words& firstWords) {
    ASSERT_EQ(lines.size(), firstWords.size());
    std::string all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Commands commands = test::engineCommands(lines[i] + "\n");
        ASSERT_EQ(commands.size(), 1u) << lines[i];
        EXPECT_EQ(commands[0][0], firstWords[i]) << lines[i];
        all += lines[i] + "\n";
    }
    const Commands together = test::engineCommands(all);
    ASSERT_EQ(together.size(), lines.size()) << all;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(together[i], test::engineCommands(lines[i] + "\n")[0]);
}

class HostileText : public ::testing::TestWithParam<const char*> {};

// Typed chat, the control socket's and the headless program's say, and every server
// message line go out as chatLine of the text.
TEST_P(HostileText, IsOneChatLineThatShowsAllOfIt) {
    const std::string line = chatLine(GetParam());
    expectOneCommandEach({line}, {"say"});
    const Commands commands = test::engineCommands(line + "\n");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(joined(commands[0], 1), visible(GetParam())) << line;
}

TEST_P(HostileText, AsAPlayerNameStaysInsideEveryLineThatNamesIt) {
    const std::string name = GetParam();
    const PlayerRow hostile{"  3", "  40", "    9", name, "10.0.0.3"};
    const PlayerRow plain{"  5", "  40", "    1", "Ace", "10.0.0.5"};

    const auto kick = manualKick(hostile);
    expectOneCommandEach({kick.announcement, kick.command}, {"say", "clientkick"});
    EXPECT_EQ(test::engineCommands(kick.command + "\n")[0], (Words{"clientkick", "3"}));

    const auto ban = planBan(hostile, "");
    ASSERT_TRUE(ban);
    expectOneCommandEach({ban->announcement}, {"say"});

    std::vector<PlayerRow> table{plain, hostile};
    const auto kicks = planAutoKick(table, "10.0.0.3");
    ASSERT_EQ(kicks.size(), 1u);
    expectOneCommandEach({kicks[0].announcement, kicks[0].command}, {"say", "clientkick"});

    // In the lead, last, and joined with other names: marks may also form across names.
    // The table is in score order, as the poll leaves it.
    const PlayerRow lastOne{"  3", "  40", "    0", name, "10.0.0.3"};
    const PlayerRow top{"  6", "  40", "    9", "*/echo INJ", "10.0.0.6"};
    const PlayerRow bottom{"  6", "  40", "    0", "*/echo INJ", "10.0.0.6"};
    const PlayerRow before{"  7", "  40", "    9", "x/", "10.0.0.7"};
    for (const auto& rows : std::vector<std::vector<PlayerRow>>{{hostile, plain},
                                                                {plain, lastOne},
                                                                {hostile, top, plain},
                                                                {before, hostile, plain},
                                                                {plain, bottom, lastOne}}) {
        const auto lines = announcementLines(rows);
        ASSERT_FALSE(lines.empty());
        expectOneCommandEach(lines, Words(lines.size(), "say"));
        // The players read all of the name in one of the lines.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return joined(test::engineCommands(line + "\n")[0], 1).find(visible(name)) !=
                   std::string::npos;
        })) << lines[0];
    }
}

TEST_P(HostileText, AsAServerMessageIsOneChatLine) {
    VirtualClock clock;
    MessageCycle cycle(GetParam(), "www.example.org", clock.now(), 0);
    std::vector<std::string> sent;
    for (int tick = 0; tick < 40; ++tick) {
        clock.sleepFor(Duration(1.0));
        if (const auto step = cycle.step(clock.now(), 0, 0); step.command) {
            sent.push_back(*step.command);
        }
    }
    ASSERT_FALSE(sent.empty());
    expectOneCommandEach(sent, Words(sent.size(), "say"));
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileText, ::testing::ValuesIn(kHostile));

}  // namespace
}  // namespace corvane
