/*
 * Checks how the engine's console listing becomes table rows, and what the rest of the server side
 * then does with those rows. engineAnswer wraps sample rows in a map line, heading and dashes;
 * cellsOf sends that text through readStatus and flattens the resulting rows for comparison.
 * Smaller tests call engineStatusRow, isEngineStatusHeading and withoutColourCodes directly, for
 * odd lines and single rules. The last test carries one parsed table on through announcements,
 * bans and the auto-kick, where the ban list from one step is the input of the next.
 */
#include "status/EngineStatusRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/Announcements.h"
#include "server/AutoKick.h"
#include "server/LiveCommands.h"
#include "status/StatusParse.h"

namespace corvane {
namespace {

// The ioquake3 engine's headings (the first ends in a blank), as Debian's openarena-server
// prints them on its standard error.
const std::string engineHeading =
    "cl score ping name            address                                 rate ";
// The runs of dashes give the column widths: 2 for the number, 5 for the score, 4 for the ping.
// Blanks in the samples therefore matter; a row shifted by one character would be cut in the wrong
// places.
const std::string engineDashes =
    "-- ----- ---- --------------- --------------------------------------- -----";

// Each sample already ends in a newline, so the one added here leaves an empty line after the last
// row.
std::string engineAnswer(const std::string& rows) {
    return "map: oa_dm1\n" + engineHeading + "\n" + engineDashes + "\n" + rows + "\n";
}

// Listings recorded from the real engine (ioq3ded 1.36, openarena-server 0.8.8) after
// "addbot" of its own bots and of bots defined for the recording: a name longer than the
// column, one the engine cut at 31 characters, colour codes, "^^", blanks in a name.
const std::string recordedTwoBots =
    R"( 0     0    0 Sarge           ^7bot                                     16384
 1     0    0 Grunt           ^7bot                                     16384
)";
// Slot order and score order differ here, so a table left in the order of the listing fails the
// test.
const std::string recordedScores =
    R"( 0     4    0 Sarge           ^7bot                                     16384
 1     3    0 Grunt           ^7bot                                     16384
 2     5    0 Angelyss        ^7bot                                     16384
 3     0    0 Kyonshi         ^7bot                                     16384
)";
// The padding counts visible characters only: "^1Red^7Sarge" shows 8, so 8 blanks follow and the
// raw text takes 20 characters, not 16. A 24-character name pushes the address to the right as
// well. The address therefore can't be found at a fixed column.
const std::string recordedLongAndColoured =
    R"( 0     0    0 Sarge           ^7bot                                     16384
 1     0    0 VeryLongBotNameForStatus ^7bot                                     16384
 2     0    0 ^1Red^7Sarge        ^7bot                                     16384
 3     0    0 Exactly15Chars_ ^7bot                                     16384
 4     0    0 Grunt           ^7bot                                     16384
)";
// In "Hat^^Bot^" the first caret stays because another caret follows it, "^B" goes as a colour
// code, and the last caret stays because nothing follows it. That leaves "Hat^ot^".
const std::string recordedCutAndOdd =
    R"( 0     0    0 ABotNameThatIsFarTooLongForAnyC ^7bot                                     16384
 1     0    0 Mr Two Words    ^7bot                                     16384
 2     1    0 Hat^^Bot^         ^7bot                                     16384
 3     0    0 ^3Gold^7            ^7bot                                     16384
)";

// Clients in the engine's own layout, written by its rules: the name padded to 16 by its
// visible length, "^7" before the address, the address padded to 39, the rate after a blank;
// "CON " and "ZMB " in place of the ping of a client connecting or gone.
const std::string clientLines =
    R"( 8     0    0 ^2Real^7Player      ^7127.0.0.1                               99999
 2     0    0 ^4Six^7Client       ^7::1                                     99999
 3    12   48 Plain           ^7192.168.1.20:27960                      25000
 4    -3  999 ^1Long^7NameTheEngineCutsHere!! ^7[::1]:27960                             25000
 5     7   61 Two Words^7       ^7[2001:DB8:0:0:0:0:0:1]:27961            25000
 6 99999 9999                 ^710.0.0.6                                90000
 7     1   33 x^^1y             ^7fe80::1%eth0                            25000
 9     0 CON ^3Joining         ^7127.0.0.1:27960                         25000
10     0 ZMB Gone            ^710.1.1.1                                25000
11     2   40 Loop            ^7loopback                                25000
)";

// Number, ping and score keep the padding of their columns, as in " 1" and "    0". The order is
// that of the expected tables, with the ping before the score, while the engine prints the score
// first.
struct Cells {
    std::string num, ping, score, name, address;
};

// Goes through readStatus rather than engineStatusRow, so the heading, the dashes and the sorting
// are tested along with the cells.
std::vector<Cells> cellsOf(const std::string& console) {
    const StatusReading reading = readStatus(console);
    std::vector<Cells> cells;
    // Text that isn't recognised as a listing gives no cells, so the size check of the test fails
    // instead of an empty optional being read.
    if (!reading.answer || !reading.answer->players) return cells;
    for (const PlayerRow& r : reading.answer->players->playerRows()) {
        cells.push_back({r.num, r.ping, r.score, r.name, r.address});
    }
    return cells;
}

// It only uses the field names, so it fits both Cells and the PlayerRow that engineStatusRow
// returns.
MATCHER_P5(IsRow, num, ping, score, name, address, "") {
    return arg.num == num && arg.ping == ping && arg.score == score && arg.name == name &&
           arg.address == address;
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores,
// and must be unique within its group.
struct ListingCase {
    const char* label;
    std::string rows;
    // Rows of equal score come in the reverse of their order in the listing. In clientLines the
    // scores of 0 are listed as 8, 2, 9, 10 and expected as 10, 9, 2, 8, so a new case must put
    // its ties that way round.
    std::vector<Cells> expected;  // highest score first
};

// Both groups of cases below share this suite, each adding its own prefix to the test names.
class EngineListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(EngineListing, ReadsEveryRowWhole) {
    const std::vector<Cells> got = cellsOf(engineAnswer(GetParam().rows));
    const std::vector<Cells>& expected = GetParam().expected;
    // Must be an ASSERT: the loop indexes expected by the size of got.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The bars in the message make the padding visible, since a missing blank is otherwise
        // hard to spot.
        EXPECT_THAT(got[i], IsRow(expected[i].num, expected[i].ping, expected[i].score,
                                  expected[i].name, expected[i].address))
            << "row " << i << ": " << got[i].num << "|" << got[i].ping << "|" << got[i].score << "|"
            << got[i].name << "|" << got[i].address;
    }
}

// For a client whose address is "^7bot", the ping cell reads "bot" instead of the printed 0, and
// the address cell reads "IP Error".
INSTANTIATE_TEST_SUITE_P(
    Recorded, EngineListing,
    ::testing::Values(ListingCase{"TwoBots",
                                  recordedTwoBots,
                                  {{" 1", "bot", "    0", "Grunt", "IP Error"},
                                   {" 0", "bot", "    0", "Sarge", "IP Error"}}},
                      ListingCase{"ScoresOrderTheTable",
                                  recordedScores,
                                  {{" 2", "bot", "    5", "Angelyss", "IP Error"},
                                   {" 0", "bot", "    4", "Sarge", "IP Error"},
                                   {" 1", "bot", "    3", "Grunt", "IP Error"},
                                   {" 3", "bot", "    0", "Kyonshi", "IP Error"}}},
                      ListingCase{"LongAndColouredNames",
                                  recordedLongAndColoured,
                                  {{" 4", "bot", "    0", "Grunt", "IP Error"},
                                   {" 3", "bot", "    0", "Exactly15Chars_", "IP Error"},
                                   {" 2", "bot", "    0", "RedSarge", "IP Error"},
                                   {" 1", "bot", "    0", "VeryLongBotNameForStatus", "IP Error"},
                                   {" 0", "bot", "    0", "Sarge", "IP Error"}}},
                      ListingCase{
                          "CutNameBlanksAndCarets",
                          recordedCutAndOdd,
                          {{" 2", "bot", "    1", "Hat^ot^", "IP Error"},
                           {" 3", "bot", "    0", "Gold", "IP Error"},
                           {" 1", "bot", "    0", "Mr Two Words", "IP Error"},
                           {" 0", "bot", "    0", "ABotNameThatIsFarTooLongForAnyC", "IP Error"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Addresses lose their port and brackets, and IPv6 is written in its short lower-case form:
// "[2001:DB8:0:0:0:0:0:1]:27961" becomes "2001:db8::1", while the zone in "fe80::1%eth0" stays.
// "loopback" is no IP, so it gives "IP Error", but unlike a bot that row keeps its ping. Scores
// are ordered as numbers: as text, "   -3" would stand above "    0".
INSTANTIATE_TEST_SUITE_P(Clients, EngineListing,
                         ::testing::Values(ListingCase{
                             "AddressesWithAndWithoutPortIpv6Canonical",
                             clientLines,
                             {{" 6", "9999", "99999", "", "10.0.0.6"},
                              {" 3", "  48", "   12", "Plain", "192.168.1.20"},
                              {" 5", "  61", "    7", "Two Words", "2001:db8::1"},
                              {"11", "  40", "    2", "Loop", "IP Error"},
                              {" 7", "  33", "    1", "x^y", "fe80::1%eth0"},
                              {"10", "ZMB ", "    0", "Gone", "10.1.1.1"},
                              {" 9", "CON ", "    0", "Joining", "127.0.0.1"},
                              {" 2", "   0", "    0", "SixClient", "::1"},
                              {" 8", "   0", "    0", "RealPlayer", "127.0.0.1"},
                              {" 4", " 999", "   -3", "LongNameTheEngineCutsHere!!", "::1"}}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Lines that are not what the engine writes still give a row and never reach outside.
TEST(EngineStatusRow, OddLinesGiveRowsWithoutAnAddress) {
    EXPECT_THAT(engineStatusRow(engineDashes, ""), IsRow("", "", "", "", "IP Error"));
    // With neither address nor rate, the single word after the ping isn't taken as a name; the
    // cells before it are still read.
    EXPECT_THAT(engineStatusRow(engineDashes, " 1     2   30 Name"),
                IsRow(" 1", "  30", "    2", "", "IP Error"));
    // 999 is out of range for a part of an IPv4 address, so the word is refused. The ping stays "
    // 30", because a bad address doesn't make the row a bot.
    EXPECT_THAT(engineStatusRow(engineDashes, " 1     2   30 ^7999.1.1.1 25000"),
                IsRow(" 1", "  30", "    2", "", "IP Error"));
    // A dashes line without the name's run: the name follows the ping all the same.
    EXPECT_THAT(engineStatusRow("-- ----- ----", " 1     2   30 Name ^71.2.3.4 25000"),
                IsRow(" 1", "  30", "    2", "Name", "1.2.3.4"));
    // The three leading cells stay empty and everything before the address, its first blank
    // included, becomes the name. The address is still found, as it doesn't depend on the columns.
    EXPECT_THAT(engineStatusRow("", " 1     2   30 Name ^71.2.3.4 25000"),
                IsRow("", "", "", " 1     2   30 Name", "1.2.3.4"));
}

// A name cannot pose as an address: the address is the word before the rate, wherever the
// name's own words stand.
TEST(EngineStatusRow, ANameHoldingAnAddressIsStillTheName) {
    // The name holds both an address and a "^7bot", the two things that could mislead a search
    // from the left.
    const PlayerRow row = engineStatusRow(
        engineDashes,
        " 3     0   20 1.2.3.4 ^7bot 9   ^710.9.9.9                                25000");
    EXPECT_EQ(row.name, "1.2.3.4 bot 9");
    EXPECT_EQ(row.address, "10.9.9.9");
    // A ping of "bot" here would mean that the word inside the name had been taken for the
    // address.
    EXPECT_EQ(row.ping, "  20");
}

// The heading is recognised by its opening words at the very start of the line; what follows
// "name" is free.
TEST(EngineStatusHeading, OnlyTheEnginesFirstHeading) {
    EXPECT_TRUE(isEngineStatusHeading(engineHeading));
    EXPECT_TRUE(isEngineStatusHeading("cl score ping name"));
    // A heading that starts with "num" and has lastmsg and qport columns belongs to another
    // layout, which must not be read by the engine's rules.
    EXPECT_FALSE(isEngineStatusHeading(
        "num score ping name            lastmsg address               qport rate"));
    EXPECT_FALSE(isEngineStatusHeading(" cl score ping name"));
    EXPECT_FALSE(isEngineStatusHeading("cl score ping"));
}

struct ColourCase {
    const char* text;
    const char* plain;
};

// The same rule cleans names and addresses, so a change to it shows in the listing tests too.
class ColourCodes : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCodes, GoTheEnginesWay) {
    EXPECT_EQ(withoutColourCodes(GetParam().text), GetParam().plain);
}

// A caret and the one character after it are dropped, be it a digit or not, unless that character
// is another caret. In "^^1" the first caret stays and "^1" goes, leaving "^". Only one character
// goes with the caret, so "^7127.0.0.1" keeps its whole 127.
INSTANTIATE_TEST_SUITE_P(Cases, ColourCodes,
                         ::testing::Values(ColourCase{"", ""}, ColourCase{"Plain", "Plain"},
                                           ColourCase{"^1Red^7Sarge", "RedSarge"},
                                           ColourCase{"^^", "^^"}, ColourCase{"^^1", "^"},
                                           ColourCase{"a^", "a^"}, ColourCase{"^!Bang", "Bang"},
                                           ColourCase{"^7^7", ""},
                                           ColourCase{"^7127.0.0.1", "127.0.0.1"}));

// What the engine's listing fed: the count line's bots, the names of the announcements, a ban
// of a real player and of an IPv6 player, and the auto-kick at the next poll.
TEST(EngineListing, BansAndAutoKickMatchItsAddresses) {
    // The nested find calls locate the second newline of clientLines, so substr takes its first
    // two lines, RealPlayer and SixClient. With the two bots that makes four rows.
    const std::string console = engineAnswer(
        " 0     0    0 Sarge           ^7bot                                     16384\n"
        " 1     3    0 Grunt           ^7bot                                     16384\n" +
        clientLines.substr(0, clientLines.find('\n', clientLines.find('\n') + 1) + 1));
    std::vector<PlayerRow> table = readStatus(console).answer->players->playerRows();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(
        std::count_if(table.begin(), table.end(), [](const PlayerRow& r) { return r.isBot(); }), 2);

    const std::vector<std::string> said = announcementLines(table);
    ASSERT_FALSE(said.empty());
    EXPECT_THAT(said.back(), ::testing::HasSubstr("RealPlayer"));
    EXPECT_THAT(said.back(), ::testing::Not(::testing::HasSubstr("^")));

    // The pointer leads into table, so table must not be changed while a result is in use. A name
    // that isn't there gives null.
    const auto named = [&table](const std::string& name) {
        const auto at = std::find_if(table.begin(), table.end(),
                                     [&name](const PlayerRow& r) { return r.name == name; });
        return at == table.end() ? nullptr : &*at;
    };
    // Stops the test before a null pointer is dereferenced below.
    ASSERT_TRUE(named("Sarge") && named("RealPlayer") && named("SixClient"));
    EXPECT_FALSE(planBan(*named("Sarge"), "").has_value());  // a bot has no address to ban
    const auto real = planBan(*named("RealPlayer"), "");
    ASSERT_TRUE(real.has_value());
    // The second ban starts from the list the first one returned; planBan hands back a new list
    // string, and the caller has to carry it on.
    const auto six = planBan(*named("SixClient"), real->newBannedListString);
    ASSERT_TRUE(six.has_value());
    EXPECT_EQ(six->newBannedListString, "127.0.0.1 ::1");
    EXPECT_EQ(six->alertTitle, "This IP (::1) will be banned");

    // At the next poll both come back, one of them by another port and written in full.
    std::vector<PlayerRow> next =
        readStatus(
            engineAnswer(
                " 2     0    0 ^4Six^7Client       ^7[0:0:0:0:0:0:0:1]:27961                 "
                "99999\n"
                " 8     0    0 ^2Real^7Player      ^7127.0.0.1:27960                         "
                "99999\n"
                " 0     0    0 Sarge           ^7bot                                     16384\n"))
            .answer->players->playerRows();
    // Matching works because both sides hold the short form without a port:
    // "[0:0:0:0:0:0:0:1]:27961" is read as "::1", which is on the list. Sarge has no address and
    // isn't kicked.
    const std::vector<AutoKickAction> kicks = planAutoKick(next, six->newBannedListString);
    std::vector<std::string> commands;
    for (const AutoKickAction& k : kicks) commands.push_back(k.command);
    // The command takes the client's number without its padding: " 2" gives "clientkick 2". The
    // order of the kicks is left open.
    EXPECT_THAT(commands, ::testing::UnorderedElementsAre("clientkick 2", "clientkick 8"));
}

}  // namespace
}  // namespace corvane
