/*
 * Checks planAutoKick, which compares a table of players with a space-separated list of banned
 * addresses and plans an announcement, a kick command and a status text for each match. The
 * function also changes the table it is given: a kicked player's name is overwritten with
 * kAutoKickedMarker, so a test that needs the old rows keeps a copy. Nothing is sent to a server;
 * the tests compare the planned texts, the row indexes and the table afterwards.
 */
#include "server/AutoKick.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The numbers are passed with leading blanks, as in "  3", and the expected commands have none, as
// in "clientkick 3". The two fixed cells play no part in the matching.
PlayerRow row(std::string num, std::string name, std::string address) {
    return {std::move(num), "  40", "    0", std::move(name), std::move(address)};
}

// Each action gives two lines, the announcement before its kick, so two actions compare as four
// strings and the order is checked as well.
std::vector<std::string> commandsOf(const std::vector<AutoKickAction>& actions) {
    std::vector<std::string> lines;
    for (const auto& a : actions) {
        lines.push_back(a.announcement);
        lines.push_back(a.command);
    }
    return lines;
}

TEST(AutoKick, KicksOnlyExactAddressMatchesInTableOrder) {
    std::vector<PlayerRow> table = {row("  3", "Alice", "10.0.0.1"), row("  7", "Bob", "10.0.0.12"),
                                    row(" 12", "Carol", "10.0.0.2")};
    // The list names Carol's address before Alice's, yet Alice is kicked first, because the order
    // follows the table.
    const auto actions = planAutoKick(table, "10.0.0.2 10.0.0.1 10.0.0");
    EXPECT_EQ(commandsOf(actions),
              (std::vector<std::string>{
                  "say ---- Alice is AUTO-KICKED because 10.0.0.1 is a banned IP address.",
                  "clientkick 3",
                  "say ---- Carol is AUTO-KICKED because 10.0.0.2 is a banned IP address.",
                  "clientkick 12"}));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].row, 0u);
    EXPECT_EQ(actions[0].statusText, "AUTOKICKED: Alice");
    EXPECT_EQ(actions[1].row, 2u);
    // Neither a prefix ("10.0.0") nor a longer address ("10.0.0.12") counts.
    EXPECT_EQ(table[1].name, "Bob");
    EXPECT_EQ(table[0].name, kAutoKickedMarker);
    EXPECT_EQ(table[2].name, kAutoKickedMarker);
}

TEST(AutoKick, AnAddressListedTwiceKicksTwiceAndTheSecondNamesTheMarker) {
    std::vector<PlayerRow> table = {row("  5", "Dave", "1.2.3.4")};
    // The first match has already put the marker in place of "Dave" when the third entry matches
    // the same row, so the second announcement carries the marker as the name.
    const auto actions = planAutoKick(table, "1.2.3.4 9.9.9.9 1.2.3.4");
    EXPECT_EQ(
        commandsOf(actions),
        (std::vector<std::string>{
            "say ---- Dave is AUTO-KICKED because 1.2.3.4 is a banned IP address.", "clientkick 5",
            "say ---- --- AUTOKICKED! is AUTO-KICKED because 1.2.3.4 is a banned IP address.",
            "clientkick 5"}));
    EXPECT_EQ(actions[1].statusText, "AUTOKICKED: --- AUTOKICKED!");
}

struct EmptyEntryCase {
    const char* title;
    const char* bannedListString;
};

void PrintTo(const EmptyEntryCase& c, std::ostream* os) {
    *os << c.title;
}

class AutoKickEmptyEntries : public ::testing::TestWithParam<EmptyEntryCase> {};

// The status parse can leave an address empty; an empty entry of the list must not match it.
TEST_P(AutoKickEmptyEntries, NeverMatchAnEmptyAddress) {
    std::vector<PlayerRow> table = {row("  1", "Eve", ""), row("  2", "Frank", "5.5.5.5")};
    const auto before = table;
    EXPECT_TRUE(planAutoKick(table, GetParam().bannedListString).empty());
    EXPECT_EQ(table, before);
}

INSTANTIATE_TEST_SUITE_P(Lists, AutoKickEmptyEntries,
                         ::testing::Values(EmptyEntryCase{"EmptyList", ""},
                                           EmptyEntryCase{"OneSpace", " "},
                                           EmptyEntryCase{"DoubledSpace", "6.6.6.6  7.7.7.7"},
                                           EmptyEntryCase{"TrailingSpace", "6.6.6.6 "}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(AutoKick, ZeroAddressCanBeBannedLikeAnyOther) {
    std::vector<PlayerRow> table = {row("  0", "LocalBot", "0.0.0.0"),
                                    row("  1", "Remote", "8.8.8.8")};
    const auto actions = planAutoKick(table, "0.0.0.0");
    EXPECT_EQ(commandsOf(actions),
              (std::vector<std::string>{
                  "say ---- LocalBot is AUTO-KICKED because 0.0.0.0 is a banned IP address.",
                  "clientkick 0"}));
}

TEST(AutoKick, ARejoiningPlayerIsKickedAgainOnTheNextPass) {
    const std::vector<PlayerRow> polled = {row("  4", "Gina", "3.3.3.3")};
    for (int pass = 0; pass < 2; ++pass) {
        auto table = polled;  // each poll rebuilds the table from the server's listing
        const auto actions = planAutoKick(table, "3.3.3.3");
        ASSERT_EQ(actions.size(), 1u) << "pass " << pass;
        EXPECT_EQ(actions[0].command, "clientkick 4");
    }
}

TEST(AutoKick, HostileNameCannotStartASecondCommand) {
    // A semicolon separates console commands and a double quote ends a quoted text, so the
    // announcement carries a comma and an apostrophe in their place. The kick itself uses only the
    // number.
    std::vector<PlayerRow> table = {row("  2", "x;quit", "4.4.4.4"), row("  3", "a\"b", "4.4.4.5")};
    const auto actions = planAutoKick(table, "4.4.4.4 4.4.4.5");
    EXPECT_EQ(
        commandsOf(actions),
        (std::vector<std::string>{
            "say ---- x,quit is AUTO-KICKED because 4.4.4.4 is a banned IP address.",
            "clientkick 2", "say ---- a'b is AUTO-KICKED because 4.4.4.5 is a banned IP address.",
            "clientkick 3"}));
    // The status line shows the name as the table holds it; it is shown as plain text.
    EXPECT_EQ(actions[0].statusText, "AUTOKICKED: x;quit");
}

// An IPv6 ban matches the player however the list writes the address; an IPv4 entry still
// matches only as written.
TEST(AutoKick, Ipv6EntriesMatchByTheirCanonicalForm) {
    std::vector<PlayerRow> table = {row("  2", "Six", "::1"), row("  4", "Doc", "2001:db8::1"),
                                    row("  5", "Four", "10.0.0.1")};
    const auto actions =
        planAutoKick(table, "0:0:0:0:0:0:0:1 [2001:DB8::1]:27960 10.0.0.1:27960 010.0.0.1");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].command, "clientkick 2");
    // The announcement quotes the address as the list writes it, not the short form in the table.
    EXPECT_EQ(actions[0].announcement,
              "say ---- Six is AUTO-KICKED because 0:0:0:0:0:0:0:1 is a banned IP address.");
    EXPECT_EQ(actions[1].command, "clientkick 4");
    EXPECT_EQ(table[2].name, "Four");
}

}  // namespace
}  // namespace corvane
