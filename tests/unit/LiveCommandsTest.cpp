/*
 * Pins the exact texts that live kicks, bans, map changes, bot counts and quitting produce. Each
 * call takes plain values, such as a player row or a field's text, and returns the strings to
 * show, announce or send, so the tests compare strings and need no running server. Text placed in
 * a chat line is altered so that it cannot end the command, while text shown in the window keeps
 * its original form.
 */
#include "server/LiveCommands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace corvane {
namespace {

struct KickCase {
    // Slot number as text, with whatever padding the player row has.
    const char* num;
    const char* command;
};

// GoogleTest finds this overload through the type's namespace and prints the slot text in place of
// the struct's raw bytes.
void PrintTo(const KickCase& c, std::ostream* os) {
    *os << '"' << c.num << '"';
}

class KickCommandCase : public ::testing::TestWithParam<KickCase> {};

TEST_P(KickCommandCase, UsesTheIntegerValueOfTheSlot) {
    EXPECT_EQ(kickCommand(GetParam().num), GetParam().command);
}

// Leading blanks and zeros are skipped and reading stops at the first character that is no digit,
// so "4;q" gives 4 and nothing after it reaches the command. Text without digits gives slot 0.
INSTANTIATE_TEST_SUITE_P(Slots, KickCommandCase,
                         ::testing::Values(KickCase{"  3", "clientkick 3"},
                                           KickCase{" 12", "clientkick 12"},
                                           KickCase{"007", "clientkick 7"},
                                           KickCase{"   ", "clientkick 0"},
                                           KickCase{"4;q", "clientkick 4"}));

TEST(LiveCommands, ManualKickAnnouncesThenKicks) {
    // The row holds the slot first, the name fourth and the address last. The name's trailing
    // blanks survive in both texts.
    const auto plan = manualKick({"  3", "  40", "    5", "Ace   ", "1.2.3.4"});
    EXPECT_EQ(plan.statusText, "Kicked: Ace   ");
    EXPECT_EQ(plan.announcement, "say ---- The admin is kicking Ace   ...");
    EXPECT_EQ(plan.command, "clientkick 3");
}

struct HostileCase {
    const char* name;
    const char* safeName;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class HostileName : public ::testing::TestWithParam<HostileCase> {};

// Each chat line must stay one whole "say" command: no ";" to chain another, no quote to
// break out of, no line break; the "---- " prefix and the rest of the text stay as they are.
TEST_P(HostileName, StaysInsideOneChatLine) {
    // The address is an ordinary one, so that planBan returns a plan for every name.
    const PlayerRow row{"  1", "bot", "    0", GetParam().name, "2.2.2.2"};
    const std::string safe = GetParam().safeName;
    EXPECT_EQ(manualKick(row).announcement, "say ---- The admin is kicking " + safe + "...");
    const auto ban = planBan(row, "");
    // Must stop the test on failure, since the plan is dereferenced from here on.
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->announcement,
              "say ---- " + safe +
                  " is BANNED from this server by the admin and will be kicked within 30 seconds.");
    for (const auto& line : {manualKick(row).announcement, ban->announcement}) {
        // Checks the rule apart from the expected texts, so a wrong safeName in the table cannot
        // hide a character that splits the line.
        EXPECT_EQ(line.find_first_of(";\"\n\r"), std::string::npos) << line;
    }
    // Shown as plain text in the window, so these keep the name as it stands.
    EXPECT_EQ(manualKick(row).statusText, "Kicked: " + std::string(GetParam().name));
    EXPECT_EQ(ban->alertMessage, "The player is named: " + std::string(GetParam().name) +
                                     "\nClick OK to ban this player immediately.");
}

// A semicolon becomes a comma, a double quote becomes a single one, and CR and LF are dropped
// without a blank in their place: "evil", CR, LF, "quit" gives "evilquit". Percent signs pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileName,
    ::testing::Values(HostileCase{"x;quit", "x,quit"}, HostileCase{"a\"b", "a'b"},
                      HostileCase{"\";rcon_password x;\"", "',rcon_password x,'"},
                      HostileCase{"evil\r\nquit", "evilquit"}, HostileCase{"%s%d%@", "%s%d%@"}));

TEST(LiveCommands, BanAsksAndAppendsTheAddress) {
    // The second argument is the ban list so far. With an empty one the new list is the address
    // alone, with no leading space.
    const auto plan = planBan({"  9", "  80", "    1", "Zed", "192.168.0.2"}, "");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->alertTitle, "This IP (192.168.0.2) will be banned");
    EXPECT_EQ(plan->alertMessage,
              "The player is named: Zed\nClick OK to ban this player immediately.");
    EXPECT_EQ(plan->statusText, "BANNED: Zed");
    EXPECT_EQ(plan->newBannedListString, "192.168.0.2");
}

TEST(LiveCommands, BanListGetsOneSpaceBetweenAddressesAndKeepsDuplicates) {
    EXPECT_EQ(appendedBanList("", "1.1.1.1"), "1.1.1.1");
    EXPECT_EQ(appendedBanList("1.1.1.1", "2.2.2.2"), "1.1.1.1 2.2.2.2");
    // An address already in the list is appended again, so the list can grow with repeated bans.
    EXPECT_EQ(appendedBanList("1.1.1.1 2.2.2.2", "1.1.1.1"), "1.1.1.1 2.2.2.2 1.1.1.1");
    EXPECT_EQ(appendedBanList("5.5.5.5", "0.0.0.0"), "5.5.5.5 0.0.0.0");
}

TEST(LiveCommands, BanRefusesOnlyIpError) {
    EXPECT_FALSE(planBan({"  1", "bot", "    0", "Bot", "IP Error"}, "1.1.1.1"));
    const auto zero = planBan({"  1", "bot", "    0", "Bot", "0.0.0.0"}, "1.1.1.1");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->newBannedListString, "1.1.1.1 0.0.0.0");
}

TEST(LiveCommands, MapChange) {
    const auto change = mapChange("obj/mp_palermo_obj");
    EXPECT_EQ(change.statusText, "Changing the current map...");
    EXPECT_EQ(change.announcement, "say ---- The admin is changing the current map...");
    // The map name goes into the command without quotes, just as it was passed in.
    EXPECT_EQ(change.command, "map obj/mp_palermo_obj");
}

struct BotsCase {
    const char* text;
    const char* announcement;
    const char* command;
};

void PrintTo(const BotsCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class BotsChangeCase : public ::testing::TestWithParam<BotsCase> {};

// The field is not parsed as a number: it is copied as text, so an empty field leaves the command
// ending in a space.
TEST_P(BotsChangeCase, SendsTheFieldAsItStands) {
    const auto change = botsChange(GetParam().text);
    EXPECT_EQ(change.statusText, "Changed the amount of bots...");
    EXPECT_EQ(change.announcement, GetParam().announcement);
    EXPECT_EQ(change.command, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BotsChangeCase,
    ::testing::Values(
        BotsCase{"4", "say ---- The admin has changed the number of bots to 4...",
                 "set bot_minplayers 4"},
        BotsCase{"0", "say ---- The admin has changed the number of bots to 0...",
                 "set bot_minplayers 0"},
        BotsCase{"", "say ---- The admin has changed the number of bots to ...",
                 "set bot_minplayers "},
        // Only the chat line is made safe; the command carries the administrator's own text.
        BotsCase{"2;x", "say ---- The admin has changed the number of bots to 2,x...",
                 "set bot_minplayers 2;x"}));

TEST(LiveCommands, QuitNotice) {
    // Unlike the map and bot changes, only the status text and the chat line are checked here.
    const auto quit = quitNotice();
    EXPECT_EQ(quit.statusText, "Please wait, server is going down...");
    EXPECT_EQ(quit.announcement, "say ---- The admin is quitting the server...");
}

}  // namespace
}  // namespace corvane
