/*
 * Checks how a server's status answer is read out of console text, from the cut of a single line
 * up to output arriving in chunks. Tables of consoles fix what readStatus finds, and the recorded
 * listings are also cut line by line with playerRowFromLine and insertByScore, so the two routes
 * have to agree. Random consoles are then read by a second, plain reading and compared with
 * readStatus and with StatusRecogniser, which has to be started before it is fed. The expected
 * cells rest on the column widths that the small text builders produce.
 */
#include "status/StatusParse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "SimpleStatusParse.h"
#include "status/StatusRecogniser.h"

namespace corvane {
namespace {

// A client line in the engine's columns (72 characters for a name of up to 15).
std::string client(int num, int score, int ping, const std::string& name,
                   const std::string& address, int qport = 1234) {
    // The widths add up to 65 and the seven blanks between them make 72. They are minimum widths:
    // a name of 16 characters is not cut but pushes everything after it one place right, giving a
    // line of 73, which the reading treats differently.
    char line[256];
    std::snprintf(line, sizeof line, "%3d %5d %4d %-15s %7d %21s %5d %5d", num, score, ping,
                  name.c_str(), 0, address.c_str(), qport, 25000);
    return line;
}

// Also cuts a longer text down to the length, so it suits only texts shorter than the line wanted.
std::string padded(std::string s, std::size_t length) {
    s.resize(length, ' ');
    return s;
}

// The engine's own heading. The reading takes a map line as an answer when headings or an empty
// line follow it, so the exact text matters to the cases.
const std::string heading =
    "num score ping name            lastmsg address               qport rate";
// The groups of dashes mark the column widths that client() prints.
const std::string dashes =
    "--- ----- ---- --------------- ------- --------------------- ----- -----";

// Builds a whole answer: map line, two heading lines, the rows and the empty line that closes the
// listing. Without that last line the listing would still count as arriving. With no clients it is
// a complete answer without rows.
std::string answer(const std::string& map, const std::vector<std::string>& clients) {
    std::string text = "map: " + map + "\n" + heading + "\n" + dashes + "\n";
    for (const auto& c : clients) text += c + "\n";
    return text + "\n";
}

// name, ping (trimmed), address of each row, top to bottom.
struct Expected {
    // Braced values in the tables follow this order, score first, which differs from the order of
    // the cells in a PlayerRow. Score, name and ping are compared trimmed, the address as it was
    // cut.
    std::string score, name, ping, address;
};

// One console and what the reading must make of it. There are three outcomes: no answer, an answer
// whose listing broke off or is still arriving, and a complete one.
struct ParseCase {
    const char* label;
    std::string console;
    // When false, no answer is expected and the map, complete and rows values are not looked at.
    bool hasMap;
    std::string map;
    // Whether the listing reached its end. When false, the map is still checked but the players
    // must be absent, not merely empty.
    bool complete;
    std::vector<Expected> rows;
    // Last and with a default, so that a case need name it only where the not-running line
    // matters. It is checked even when there is no answer.
    bool notRunningSeen = false;
};

// Narrows the view from both ends and copies what is left, so the result does not depend on the
// text passed in. Blanks alone give an empty string.
std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. A failure then prints the label instead of the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label;
}

class ParseStatusTable : public ::testing::TestWithParam<ParseCase> {};

// Checks from the outside inwards: the not-running flag, whether there is an answer, its map,
// whether the listing is whole, and then the rows. Each early return stops where the next optional
// would be empty.
TEST_P(ParseStatusTable, ReadsTheFirstAnswer) {
    const ParseCase& c = GetParam();
    const StatusReading reading = readStatus(c.console);
    EXPECT_EQ(reading.notRunningSeen, c.notRunningSeen);
    // An ASSERT, because the lines after it look inside the optional; the same holds for the one
    // on the players.
    ASSERT_EQ(reading.answer.has_value(), c.hasMap);
    if (!c.hasMap) return;
    EXPECT_EQ(reading.answer->map, c.map);
    ASSERT_EQ(reading.answer->players.has_value(), c.complete);
    if (!c.complete) return;
    const auto& rows = *reading.answer->players;
    // The sizes have to agree before the loop indexes both lists by the same number.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(trimmed(rows[i].score), c.rows[i].score) << "row " << i;
        EXPECT_EQ(trimmed(rows[i].name), c.rows[i].name) << "row " << i;
        EXPECT_EQ(trimmed(rows[i].ping), c.rows[i].ping) << "row " << i;
        EXPECT_EQ(rows[i].address, c.rows[i].address) << "row " << i;
    }
}

const std::string longName = "SixteenCharsName";  // pushes the later columns right by one

// Rows go in by falling score, a later one above an earlier one of equal score: Alice 5, then Bob
// 5, gives Bob, Alice. The name starts at character 15 and is as long as the line less 56: 16
// characters for a line of 72, 4 for one of 60, none for one of 40. A bot's ping turns into "bot"
// only on a line of 72, so the 16-character name, whose line has 73, keeps "0". The address lies
// between the last colon and the blank before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStatusTable,
    ::testing::Values(
        ParseCase{"MapLineThenEmptyLine", "map: dm/mohdm1\n\n", true, "dm/mohdm1", true, {}},
        ParseCase{"HeadingsOnly", answer("dm/mohdm2", {}), true, "dm/mohdm2", true, {}},
        ParseCase{"EqualScoresInReverseListingOrder",
                  answer("m", {client(0, 5, 40, "Alice", "10.0.0.1:1"),
                               client(1, 5, 50, "Bob", "10.0.0.2:2")}),
                  true,
                  "m",
                  true,
                  {{"5", "Bob", "50", "10.0.0.2"}, {"5", "Alice", "40", "10.0.0.1"}}},
        ParseCase{"HigherLaterGoesTopNegativeBelowZero",
                  answer("m", {client(0, 0, 40, "Zero", "10.0.0.1:1"),
                               client(1, -3, 41, "Minus", "10.0.0.2:2"),
                               client(2, 7, 42, "Seven", "10.0.0.3:3")}),
                  true,
                  "m",
                  true,
                  {{"7", "Seven", "42", "10.0.0.3"},
                   {"0", "Zero", "40", "10.0.0.1"},
                   {"-3", "Minus", "41", "10.0.0.2"}}},
        ParseCase{"BotOn72CharactersOnlyAndHumanAddress",
                  answer("m", {client(3, 2, 0, "Bot3", "bot"), client(4, 1, 0, longName, "bot"),
                               client(5, 0, 99, "Human", "192.168.0.2:12203")}),
                  true,
                  "m",
                  true,
                  {{"2", "Bot3", "bot", "IP Error"},
                   {"1", longName, "0", "IP Error"},
                   {"0", "Human", "99", "192.168.0.2"}}},
        ParseCase{"ColonOnlyBeforeCharacter15IsIpError",
                  answer("m", {padded("  1     2 3:0  Lonely", 72)}),
                  true,
                  "m",
                  true,
                  {{"2", "Lonely", "3:0", "IP Error"}}},
        ParseCase{"NoSpaceBeforeTheColonIsZeroAddress",
                  answer("m", {"  1     2   30 " + std::string(40, 'X') + ":1234"}),
                  true,
                  "m",
                  true,
                  {{"2", "XXXX", "30", "0.0.0.0"}}},  // 60 characters: a 4-character name
        ParseCase{"FortyCharacterLineGetsNoNameAndDoesNotStopThePoll",
                  answer("m", {"  1     4   30 short line 1.2.3.4:5 9 99",
                               client(2, 9, 31, "Next", "10.0.0.9:9")}),
                  true,
                  "m",
                  true,
                  {{"9", "Next", "31", "10.0.0.9"}, {"4", "", "30", "1.2.3.4"}}},
        // Nothing after the answer is read.
        ParseCase{"NotRunningAfterTheAnswerIsNotRead",
                  "map: m\n\nServer is not running.\n",
                  true,
                  "m",
                  true,
                  {},
                  false},
        ParseCase{"NotRunningBeforeTheAnswer",
                  "Server is not running.\n" + answer("m", {}),
                  true,
                  "m",
                  true,
                  {},
                  true},
        ParseCase{"NotRunningWithoutMapLine",
                  "hello\nServer is not running.\n",
                  false,
                  "",
                  false,
                  {},
                  true},
        ParseCase{"NothingAtAll", "", false, "", false, {}},
        ParseCase{"LastLineStillArriving",
                  "map: m\n" + heading + "\n" + dashes + "\n" +
                      client(0, 1, 2, "Cut", "1.1.1.1:1").substr(0, 40),
                  true,
                  "m",
                  false,
                  {}},
        ParseCase{"ShortLineInterruptsTheListing",
                  "map: m\n" + heading + "\n" + dashes + "\nLoading map dm/mohdm1\n\n",
                  true,
                  "m",
                  false,
                  {}},
        ParseCase{"TheFirstAnswerCounts",
                  answer("first: extra", {client(0, 3, 4, "First", "2.2.2.2:2")}) + "chatter\n" +
                      answer("second", {client(0, 1, 2, "Second", "1.1.1.1:1")}),
                  true,
                  "first",
                  true,
                  {{"3", "First", "4", "2.2.2.2"}}},
        // Players named "map" and "003" chatting: "map: " followed by anything but headings
        // or an empty line is console text.
        ParseCase{"ChatShapedLikeAListingIsNotAnAnswer",
                  "map: gg\nDave: nice shot everyone, really nice\n"
                  "Carol: thanks a lot my friend, see you\n"
                  "003: i play from 10.0.0.5:27960 today ok\n\n",
                  false,
                  "",
                  false,
                  {}},
        ParseCase{"ChatMapLineBeforeTheAnswer",
                  "map: lol\n" + answer("m", {client(3, 1, 2, "Alice", "10.0.0.5:1")}),
                  true,
                  "m",
                  true,
                  {{"1", "Alice", "2", "10.0.0.5"}}},
        ParseCase{"ChatMapLineAfterTheAnswer",
                  answer("m", {client(3, 1, 2, "Alice", "10.0.0.5:1")}) + "map: lol\n\n",
                  true,
                  "m",
                  true,
                  {{"1", "Alice", "2", "10.0.0.5"}}},
        // Chat can begin like a heading, never be a line of dashes and blanks.
        ParseCase{"HeadingsThatAreChat",
                  "map: x\nnum score ping: a player named so says hello\n"
                  "--- ----- ----: and so on and so forth, friends\n" +
                      client(3, 1, 2, "Alice", "10.0.0.5:1") + "\n\n",
                  false,
                  "",
                  false,
                  {}},
        ParseCase{"TheEngineFamilysHeadings",
                  "map: oa_dm1\ncl score ping name            address       rate\n"
                  "-- ----- ---- --------------- ------------- -----\n\n",
                  true,
                  "oa_dm1",
                  true,
                  {}},
        // The map line that answered counts, though its rows broke off; a whole answer
        // after it is still the answer.
        ParseCase{"ABrokenListingThenAWholeOne",
                  "map: a\n" + heading + "\n" + dashes + "\nLoading map dm/mohdm1\n" +
                      answer("b", {client(0, 3, 4, "New", "2.2.2.2:2")}),
                  true,
                  "b",
                  true,
                  {{"3", "New", "4", "2.2.2.2"}}},
        ParseCase{"AMapLineStillWaitingForItsNextLine", "map: m\n", false, "", false, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The listing keeps its rows in a buffer of its own: they outlive the console they were
// read from, survive copies and moves, and make the same PlayerRows as the lines do.
TEST(StatusListing, OwnsItsRowsApartFromTheConsole) {
    // Three kinds of line: an ordinary client, a bot whose ping cell is replaced, and a line of 60
    // characters with no blank in reach before its colon. The last two give cells that are not
    // plain cuts of the line.
    const std::vector<std::string> lines{client(0, 3, 40, "Alice", "10.0.0.1:1"),
                                         client(1, 9, 0, "Bot1", "bot"),
                                         "  2     5   30 " + std::string(40, 'X') + ":1234"};
    // Declared outside the block so that it outlives the console it was read from.
    std::optional<StatusListing> kept;
    {
        std::string console = "chatter\n" + answer("m", lines);
        kept = readStatus(console).answer->players;
        // Overwriting the text before it is destroyed makes a view left pointing into it show up
        // as wrong cells, instead of perhaps still finding the old characters.
        std::fill(console.begin(), console.end(), '#');  // nothing may still point in here
    }
    ASSERT_TRUE(kept.has_value());
    // The copy is taken before the original is moved from and reset, so each of the two must stand
    // on rows of its own in the checks that follow.
    const StatusListing copy = *kept;
    StatusListing moved = std::move(*kept);
    kept.reset();
    // The scores are 3, 9 and 5 in the order of the lines, so the expected order is the second
    // line, the third and the first.
    const std::vector<PlayerRow> expected{playerRowFromLine(lines[1]), playerRowFromLine(lines[2]),
                                          playerRowFromLine(lines[0])};
    EXPECT_EQ(copy.playerRows(), expected);
    // Compares a listing directly with a vector of rows; the check after it compares two listings
    // held in different buffers.
    EXPECT_TRUE(moved == expected);
    EXPECT_TRUE(moved == copy);
    // The indexes follow the sorted order: 0 is the bot, 1 the line of 60 characters and 2 Alice,
    // whose name keeps its padding to 16 characters.
    EXPECT_EQ(copy[0].address, "IP Error");
    EXPECT_EQ(copy[1].address, "0.0.0.0");
    EXPECT_EQ(copy[0].ping, "bot");
    EXPECT_EQ(copy[2].name, "Alice           ");
    // Another answer's rows are not equal, though they may be as many.
    EXPECT_FALSE(copy == *readStatus(answer("m", {lines[0], lines[0], lines[0]})).answer->players);
}

// The fixed-column layouts read exactly as before the engine family's layout was known:
// the rows below are what the fixed columns gave for these listings then. One is the
// stand-in server's answer as it prints it, one the engine's rows under a heading that is
// not the engine's, which the fixed columns still read.
struct FixedLayoutCase {
    // Names the case in the test's own name, so it has to be unique in the table and made of
    // letters and digits.
    const char* label;
    std::string console;
    // Every cell is given untrimmed, in the order num, ping, score, name, address, and the rows
    // stand in sorted order, not in the order of the listing.
    std::vector<PlayerRow> rows;
};

// Two tests take this table: one compares with the rows written down, the other cuts the same
// consoles again. A case added here has to suit both.
class FixedColumnLayouts : public ::testing::TestWithParam<FixedLayoutCase> {};

TEST_P(FixedColumnLayouts, ReadAsTheyAlwaysWere) {
    const StatusReading reading = readStatus(GetParam().console);
    // Both optionals are checked before the next line looks through them; an answer without a
    // whole listing fails here.
    ASSERT_TRUE(reading.answer && reading.answer->players);
    EXPECT_EQ(reading.answer->players->playerRows(), GetParam().rows);
}

// The blanks inside the cells count. In the first case a line of 73 characters gives a name of 17,
// with one trailing blank. The lines of the third case have 70, so their names have 14 and the
// bot's ping stays " bot" as printed, whereas a bot on a line of 72 gets "bot". In the last case
// the rows start one column earlier than the fixed columns expect, so the name loses its first
// letter and runs on into the address.
INSTANTIATE_TEST_SUITE_P(
    Recorded, FixedColumnLayouts,
    ::testing::Values(FixedLayoutCase{"EdgeLines",
                                      answer("obj/mp_palermo_obj",
                                             {client(0, 12, 50, "Sarge", "192.168.0.2:12203"),
                                              client(1, 3, 0, "Bot1", "bot"),
                                              client(2, 3, 0, "SixteenCharsName", "bot"),
                                              client(3, -4, 999, "^1Red^7Name", "10.0.0.4:27960"),
                                              client(4, 7, 80, "IPv6", "[::1]:27960"),
                                              padded("  5     2 3:0  Lonely", 72),
                                              "  6     2   30 " + std::string(40, 'X') + ":1234",
                                              "  7     4   30 short line 1.2.3.4:5 9 99",
                                              client(8, 0, 120, "Spaced Name", "172.16.5.9:1")}),
                                      {{"  0", "  50", "   12", "Sarge           ", "192.168.0.2"},
                                       {"  4", "  80", "    7", "IPv6            ", "[::1]"},
                                       {"  7", "  30", "    4", "", "1.2.3.4"},
                                       {"  2", "   0", "    3", "SixteenCharsName ", "IP Error"},
                                       {"  1", "bot", "    3", "Bot1            ", "IP Error"},
                                       {"  6", "  30", "    2", "XXXX", "0.0.0.0"},
                                       {"  5", "3:0 ", "    2", "Lonely          ", "IP Error"},
                                       {"  8", " 120", "    0", "Spaced Name     ", "172.16.5.9"},
                                       {"  3", " 999", "   -4", "^1Red^7Name     ", "10.0.0.4"}}},
                      FixedLayoutCase{"StandinServer",
                                      R"(map: dm/mohdm1
num score ping name            lastmsg address               qport rate
--- ----- ---- --------------- ------- --------------------- ----- -----
  0    10   84 Corporal              0    10.161.159.3:12528 12528 25000
  1    21  123 Ghost                 0   10.240.13.191:13422 13422 25000
  2     5  160 Lt.Winters            0    10.19.36.219:13338 13338 25000
  3     1    0 Bot3                  0                   bot     0     0
  4     8    0 Bot4                  0                   bot     0     0

)",
                                      {{"  1", " 123", "   21", "Ghost           ",
                                        "10.240.13.191"},
                                       {"  0", "  84", "   10", "Corporal        ", "10.161.159.3"},
                                       {"  4", "bot", "    8", "Bot4            ", "IP Error"},
                                       {"  2", " 160", "    5", "Lt.Winters      ", "10.19.36.219"},
                                       {"  3", "bot", "    1", "Bot3            ", "IP Error"}}},
                      FixedLayoutCase{"FuzzCorpusListing",
                                      R"(map: obj/mp_palermo_obj
num score ping name            lastmsg address               qport rate
--- ----- ---- --------------- ------- --------------------- ----- -----
  0    12   50 Sarge           0         192.168.0.2:12203 12345 25000
  1     3  bot Bot1            0                       bot     0     0

)",
                                      {{"  0", "  50", "   12", "Sarge         ", "192.168.0.2"},
                                       {"  1", " bot", "    3", "Bot1          ", "IP Error"}}},
                      FixedLayoutCase{
                          "EngineRowsUnderAnotherHeading",
                          "map: oa_dm1\n"
                          "num score ping name            address                                 "
                          "rate \n"
                          "-- ----- ---- --------------- --------------------------------------- "
                          "-----\n"
                          " 0     1    0 Sarge           ^7bot                                     "
                          "16384\n"
                          " 8     0    0 ^2Real^7Player      ^7127.0.0.1                           "
                          "    99999\n"
                          "\n",
                          {{" 0 ", "  0 ", "   1 ", "arge           ^7bot ", "IP Error"},
                           {" 8 ", "  0 ", "   0 ", "2Real^7Player      ^7127.", "IP Error"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each fixed-column listing line, read by the whole parse, is the row the fixed columns cut.
TEST_P(FixedColumnLayouts, EveryRowIsTheFixedColumnsCut) {
    // Kept as a reference into the test parameter, since the views cut below point into this text.
    const std::string& console = GetParam().console;
    std::vector<PlayerRow> cut;
    // Steps past three line feeds, those of the map line, the heading and the dashes, so that at
    // stands on the first row.
    std::size_t at = console.find('\n', console.find('\n', console.find('\n') + 1) + 1) + 1;
    // Stops when a line feed is found right at the start of a line, which is the empty line ending
    // the listing. A console in this table therefore needs its three opening lines and that empty
    // line, or the loop would not find its end.
    for (std::size_t feed; (feed = console.find('\n', at)) != at; at = feed + 1) {
        // Rows are put in one at a time in listing order, because insertByScore settles equal
        // scores by which came later: scores 3 and 3 from clients 1 and 2 end up as 2, 1.
        insertByScore(cut, playerRowFromLine(std::string_view(console).substr(at, feed - at)));
    }
    EXPECT_EQ(readStatus(console).answer->players->playerRows(), cut);
}

// The columns start at characters 0, 4, 10 and 15, for num, score, ping and name. Cells keep their
// leading blanks, so a reader of the row has to trim or convert them itself.
TEST(PlayerRowFromLine, ColumnsAreCutUntrimmedAtFixedPositions) {
    const std::string line = client(7, -12, 250, "Sarge", "10.1.2.3:4567");
    // The name's length depends on the length of the line, so this is settled before any cell is
    // compared.
    ASSERT_EQ(line.size(), 72u);
    const PlayerRow row = playerRowFromLine(line);
    EXPECT_EQ(row.num, "  7");
    EXPECT_EQ(row.score, "  -12");
    EXPECT_EQ(row.ping, " 250");
    // Printed 15 wide, the name is cut with the blank that follows its column: 72 less 56 makes
    // 16.
    EXPECT_EQ(row.name, "Sarge           ");  // 16 characters
    EXPECT_EQ(row.address, "10.1.2.3");
    // The number is read from the padded cell, leading blanks and minus sign included.
    EXPECT_EQ(row.scoreValue(), -12);
}

// Where the address search stops: character 15 is the last it looks at, for the colon and
// for the space before it.
struct AddressEdge {
    // Becomes the last part of the test's name, so it has to differ from case to case.
    const char* label;
    std::string line;
    const char* address;
};

// Kept apart from the listings, since these lines are not shaped like client lines and are passed
// straight to the cut.
class AddressSearchBounds : public ::testing::TestWithParam<AddressEdge> {};

TEST_P(AddressSearchBounds, StopsAtCharacter15) {
    EXPECT_EQ(playerRowFromLine(GetParam().line).address, GetParam().address);
}

// Characters count from 0. Fourteen x put the blank at 14 and the colon at 15: the colon is found,
// the blank is out of reach. With thirteen the colon itself is out of reach at 14. With fifteen
// the blank at 15 and the colon at 16 enclose nothing. The line "  1 a:b" has its colon at 5 and
// ends before character 15, so it is an error like a line without a colon.
INSTANTIATE_TEST_SUITE_P(
    Edges, AddressSearchBounds,
    ::testing::Values(
        // A space before character 15 does not count, so the colon at 15 has none.
        AddressEdge{"ColonAt15", std::string(14, 'x') + " :" + std::string(20, 'y'), "0.0.0.0"},
        AddressEdge{"ColonAt14", std::string(13, 'x') + " :" + std::string(20, 'y'), "IP Error"},
        // A space at 15 right before the colon: nothing lies between them.
        AddressEdge{"SpaceAt15ColonAt16", std::string(15, 'x') + " :" + std::string(20, 'y'), ""},
        AddressEdge{"LastColonCounts",
                    std::string(20, 'x') + " 1.2.3.4:5 6.7.8.9:10" + std::string(5, 'y'),
                    "6.7.8.9"},
        AddressEdge{"ShorterThan15", "  1 a:b", "IP Error"}),
    [](const auto& info) { return std::string(info.param.label); });

// The table shows num, name, score, ping, address, whereas PlayerRow has ping second and name
// fourth. Scores and pings of different widths make a swap of the two visible.
TEST(PlayerTable, CellsFollowTheColumnOrder) {
    const std::vector<PlayerRow> table{playerRowFromLine(client(1, 2, 3, "A", "1.2.3.4:5"))};
    const auto rows = playerTableRows(table);
    // Checked before the first row is taken, which would not exist in an empty result.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THAT(rows[0],
                ::testing::ElementsAre("  1", "A               ", "    2", "   3", "1.2.3.4"));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Consoles built from the pieces a server writes around its answers, in random order:
// map lines, headings, client lines of every length, short lines, empty lines, the
// not-running line, and text that may stop in the middle of a line.
std::string randomConsole(std::mt19937& random) {
    // Each piece is normally one line, but the one holding a map line with both of its headings
    // keeps three together, so that the engine family's layout turns up often enough; drawn
    // singly, the three would seldom fall in order. The two pieces built with lineCap are longer
    // than that limit, one by a single character and one by five, so lines too long to be kept are
    // covered as well.
    const std::vector<std::string> pieces{
        "map: obj/mp_palermo_obj",
        "map: dm/mohdm1: extra",
        "map: ",
        heading,
        dashes,
        "",
        "Server is not running.",
        "Loading map dm/mohdm1",
        std::string(30, 's'),
        std::string(31, 'l'),
        client(3, 2, 0, "Bot3", "bot"),
        client(4, 1, 0, longName, "bot"),
        padded("  1     2 3:0  Lonely", 72),
        "  1     2   30 " + std::string(40, 'X') + ":1234",
        "  1     4   30 short line 1.2.3.4:5 9 99",
        "say map: not at the start",
        // The engine family's layout, its headings and rows among the fixed columns' own.
        "cl score ping name            address                                 rate ",
        "-- ----- ---- --------------- --------------------------------------- -----",
        "map: oa_dm1\n"
        "cl score ping name            address                                 rate \n"
        "-- ----- ---- --------------- --------------------------------------- -----",
        " 0     3    0 Sarge           ^7bot                                     16384",
        " 8    -1   48 ^2Real^7Player      ^7127.0.0.1:27960                         99999",
        " 2     3   12 ^4Six^7Client       ^7[::1]:27960                             99999",
        " 1     0    0 ABotNameThatIsFarTooLongForAnyC ^7bot                                     "
        "16384",
        "map: lol",
        "num score ping: a player named so says hello there",
        "--- -x-",
        "003: i play from 10.0.0.5:27960 today ok",
        std::string(StatusRecogniser::lineCap + 1, '-'),
        "map: " + std::string(StatusRecogniser::lineCap, 'm'),
    };
    std::string console;
    // From 0 to 119 pieces, so an entirely empty console occurs too.
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) {
        // The three numbers beyond the last piece choose a freshly made client line, which makes
        // such lines more frequent than any single piece.
        const unsigned pick = random() % (pieces.size() + 3);
        if (pick < pieces.size()) {
            console += pieces[pick];
        } else {
            // Scores run from -2 to 6, a narrow range, so that listings often contain ties and
            // negative values and the order of equal scores is put to the test.
            console += client(static_cast<int>(random() % 64), static_cast<int>(random() % 9) - 2,
                              static_cast<int>(random() % 999), "P" + std::to_string(random() % 99),
                              "10.0.0." + std::to_string(random() % 255) + ":12203");
        }
        // Added after every piece, so the empty piece becomes an empty line, the one that can end
        // a listing.
        console += '\n';
    }
    // Output still arriving: the text may end anywhere.
    if (random() % 3 == 0 && !console.empty()) console.resize(random() % console.size());
    // The cut before this leaves fewer characters than there were, possibly none, and may fall
    // inside a map line, a heading or a row.
    return console;
}

TEST(ParseStatusDifferential, AgreesWithThePlainReadingOverRandomConsoles) {
    // The fixed seed lets a failure be met again with the same build; the console itself is
    // printed when the two readings differ.
    std::mt19937 random(11);
    int answers = 0, complete = 0, engine = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string console = randomConsole(random);
        const StatusReading got = readStatus(console);
        // simpleReadStatus is a separate reading of the same text. A change to the rules of the
        // format has to be made in both, or this fails on the first console that shows the
        // difference.
        ASSERT_TRUE(test::sameReading(got, test::simpleReadStatus(console))) << console;
        answers += got.answer ? 1 : 0;
        complete += got.answer && got.answer->players ? 1 : 0;
        if (got.answer && got.answer->players) {
            const StatusListing& rows = *got.answer->players;
            // The pieces spell this name "^4Six^7Client". It loses its colour codes only when read
            // in the engine family's layout, since the fixed columns keep them, so each match
            // proves a row read that way.
            for (std::size_t r = 0; r < rows.size(); ++r) engine += rows[r].name == "SixClient";
        }
    }
    // The consoles reach every outcome often enough to mean something.
    EXPECT_GT(answers, 5000);
    EXPECT_GT(complete, 2000);
    EXPECT_GT(engine, 50);  // rows read in the engine family's layout
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// However the output is cut into chunks, the recogniser reads what the whole text reads.
TEST(StatusRecogniser, ChunksReadAsTheWholeText) {
    // A seed of its own, so these consoles are not simply the first ones of the differential test.
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        const std::string console = randomConsole(random);
        StatusRecogniser recogniser;
        // True says that the first character fed begins a line, as it does for a whole console.
        recogniser.start(true);
        for (std::size_t at = 0; at < console.size();) {
            // Between 1 and 200 characters: breaks fall inside lines, at line feeds and across
            // several lines. The size must not be 0, or the loop would never move on.
            const std::size_t size = 1 + random() % 200;
            recogniser.feed(std::string_view(console).substr(at, size));
            // May step past the end after the last chunk, which substr has shortened to what was
            // left; the loop then ends.
            at += size;
        }
        // The reading is taken without any call to mark the end of the output, so a last line
        // without its line feed has to be judged as unfinished, as the plain reading does.
        ASSERT_TRUE(test::sameReading(recogniser.reading(), test::simpleReadStatus(console)))
            << console;
    }
}

// Started inside a line (a chunk ended mid-line), the rest of that line is no answer.
TEST(StatusRecogniser, TheRestOfALineBegunBeforeTheStartIsNotRead) {
    StatusRecogniser recogniser;
    // False says that the output so far stopped in the middle of a line, so everything up to the
    // first line feed belongs to something older.
    recogniser.start(false);
    EXPECT_FALSE(recogniser.feed("map: dm/forged\n"));
    // The dropped line leaves the recogniser still searching, not finished.
    EXPECT_TRUE(recogniser.looking());
    // A map line alone decides nothing: it becomes an answer only through the line after it, here
    // the empty one, which also completes it.
    EXPECT_FALSE(recogniser.feed("map: dm/mohdm1\n"));
    EXPECT_TRUE(recogniser.feed("\n"));
    ASSERT_TRUE(recogniser.complete());
    EXPECT_EQ(recogniser.reading().answer->map, "dm/mohdm1");
    // The result of feed tells whether this very chunk completed the answer, so it is false again
    // afterwards although complete() stays true.
    EXPECT_FALSE(recogniser.feed(answer("later", {})));  // whole: nothing more is read
    EXPECT_EQ(recogniser.reading().answer->map, "dm/mohdm1");
}

// A line far longer than any answer's, and many map lines of chat, before the answer.
TEST(StatusRecogniser, LongLinesAndChatBeforeTheAnswerAreSkipped) {
    StatusRecogniser recogniser;
    recogniser.start(true);
    const std::string longLine(100000, 'x');
    // A hundred chunks without a single line feed form one line, which has to be passed over
    // across the calls until the line feed below ends it.
    for (int i = 0; i < 100; ++i) recogniser.feed(longLine);  // one line of 10 MB
    recogniser.feed("\n");
    // Each of these is followed by another map line instead of headings or an empty line, so none
    // becomes an answer; the last is followed by the real map line, which must still be recognised
    // as a new start.
    for (int i = 0; i < 1000; ++i) recogniser.feed("map: chat from a player named map\n");
    recogniser.feed(answer("m", {client(1, 2, 3, "Alice", "10.0.0.5:1")}));
    ASSERT_TRUE(recogniser.complete());
    // One row shows that neither the long line nor the chat left anything behind in the listing.
    EXPECT_EQ(recogniser.reading().answer->players->size(), 1u);
}

}  // namespace
}  // namespace corvane
