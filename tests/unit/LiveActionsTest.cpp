/*
 * Checks what kicking, banning, quitting and changing the map send to the server and leave behind
 * in the window and session. The fixture wires a LiveActions object to fakes: the lines it sends
 * collect in sent, and a requested delay moves a virtual clock and then runs its continuation at
 * once, so results can be read as soon as the call returns. A test fills the table, sets a
 * selection, queues alert answers where a question may come, calls the action and then inspects
 * the controls, the session and sent. Selections are row indexes counted from zero.
 */
#include "server/LiveActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

PlayerRow row(std::string num, std::string name, std::string address) {
    return {std::move(num), "  40", "    0", std::move(name), std::move(address)};
}

class LiveActionsTest : public ::testing::Test {
  protected:
    // The table as a poll leaves it: in the session and shown in the list.
    void show(std::vector<PlayerRow> rows) {
        // The list has to be filled first, because the next line moves rows into the session and
        // leaves nothing to read here.
        controls.setRows(outlet::playerTable, playerTableRows(rows));
        session.setPlayerArray(std::move(rows));
    }

    Controls controls;
    test::FakePlatform platform;
    VirtualClock clock;
    ServerSession session;
    std::vector<std::string> sent;
    std::function<void()> duringTalk;  // runs as each line is sent
    // Declared last because members are built in declaration order and this one is given the
    // controls, platform and session above. Its lambdas look up sent and duringTalk through this
    // at call time, so a test can set duringTalk after construction.
    LiveActions live{controls,
                     platform,
                     session,
                     [this](const std::vector<std::string>& lines, const CommandSource&) {
                         for (const std::string& line : lines) {
                             sent.push_back(line);
                             if (duringTalk) duringTalk();
                         }
                     },
                     [this](Duration delay, const std::function<void()>& then) {
                         clock.sleepFor(delay);
                         then();
                     },
                     [] {}};
};

// Index 1 picks Bob, whose padded slot " 12" becomes 12 in the command. The kick has to show in
// both copies of the table, the session's array and the list's name column, while the status line
// still carries the real name.
TEST_F(LiveActionsTest, KickActsOnTheOneSelectedRowAndMarksIt) {
    show({row("  3", "Alice", "10.0.0.5"), row(" 12", "Bob", "10.0.0.6")});
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    live.manKickPlayer();
    EXPECT_THAT(sent, ElementsAre("say ---- The admin is kicking Bob...", "clientkick 12"));
    EXPECT_EQ(session.playerArray()[1].name, "------- KICKED!");
    EXPECT_EQ(controls.rows(outlet::playerTable)[1][1], "------- KICKED!");
    EXPECT_EQ(controls.text(outlet::manServerStatus), "Kicked: Bob");
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::blue);
    EXPECT_FALSE(controls.animating(outlet::manSpinner));
    // Read from the virtual clock: this is the sum of the delays that the action asked for, and
    // the test itself does not wait.
    EXPECT_DOUBLE_EQ(clock.elapsed().count(), 0.5);
}

struct SelectionCase {
    const char* name;
    std::vector<int> selection;
    bool listLagsBehind;  // the poll has rebuilt the table but not yet the list
};

// Each case is a selection that does not point at exactly one row of the session's current table,
// so neither a kick nor a ban may go ahead.
class StaleSelection : public LiveActionsTest,
                       public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(StaleSelection, ActsOnNothing) {
    show({row("  3", "Alice", "10.0.0.5"), row(" 12", "Bob", "10.0.0.6")});
    if (GetParam().listLagsBehind) session.setPlayerArray({row("  3", "Carol", "10.0.0.9")});
    controls.setSelection(outlet::playerTable, GetParam().selection, Origin::user);
    live.manKickPlayer();
    // An OK is queued so that a ban question asked by mistake would be accepted and show up in the
    // ban list and in sent.
    platform.answerAlerts({"OK"});
    live.manBanPlayer();
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_THAT(platform.alerts(), IsEmpty());
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
}

// In "rebuilt" the list still shows two rows and index 1 looks valid there, but the session holds
// only Carol, so the index must be checked against the session's array. The lambda makes each
// case's name part of the test name, which googletest requires to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StaleSelection,
                         ::testing::Values(SelectionCase{"none", {}, false},
                                           SelectionCase{"two", {0, 1}, false},
                                           SelectionCase{"beyond", {2}, false},
                                           SelectionCase{"rebuilt", {1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook fires after the chat line, before the kick command is sent. The command must still go
// to slot 12, which was Bob's when the kick began, and the row now at index 1 must stay Carol,
// since marking by index alone would label the wrong player.
TEST_F(LiveActionsTest, AKickMarksNoRowOfATableRebuiltWhileItWasSent) {
    show({row("  3", "Alice", "10.0.0.5"), row(" 12", "Bob", "10.0.0.6")});
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    // A poll on the supervision thread rebuilds the table between the two lines.
    duringTalk = [this] {
        duringTalk = nullptr;
        session.setPlayerArray({row("  3", "Alice", "10.0.0.5"), row("  7", "Carol", "10.0.0.9")});
    };
    live.manKickPlayer();
    EXPECT_THAT(sent, ElementsAre("say ---- The admin is kicking Bob...", "clientkick 12"));
    EXPECT_EQ(session.playerArray()[1].name, "Carol");
}

// The name takes two forms: the alert and the status line show it unchanged, markup included,
// while the chat line turns ";" into ",". The address is appended after one space, and
// banListChanged is set. No clientkick is sent here; the chat line is the only thing sent.
TEST_F(LiveActionsTest, BanAsksWithTheNameAsTextAndAppendsOnOk) {
    controls.setText(outlet::bannedListString, "1.2.3.4");
    show({row("  3", "<b>Al;ice</b>", "10.0.0.5")});
    controls.setSelection(outlet::playerTable, {0}, Origin::user);
    platform.answerAlerts({"OK"});
    live.manBanPlayer();
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.title, "This IP (10.0.0.5) will be banned");
    EXPECT_EQ(platform.alerts()[0].request.message,
              "The player is named: <b>Al;ice</b>\nClick OK to ban this player immediately.");
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_EQ(controls.text(outlet::bannedListString), "1.2.3.4 10.0.0.5");
    EXPECT_TRUE(session.banListChanged);
    EXPECT_THAT(sent, ElementsAre("say ---- <b>Al,ice</b> is BANNED from this server by the "
                                  "admin and will be kicked within 30 seconds."));
    EXPECT_EQ(controls.text(outlet::manServerStatus), "BANNED: <b>Al;ice</b>");
}

TEST_F(LiveActionsTest, BanCancelledOrOfAnIpErrorRowChangesNothing) {
    show({row("  3", "Alice", "10.0.0.5"), row("  4", "Bot4", "IP Error")});
    controls.setSelection(outlet::playerTable, {0}, Origin::user);
    platform.answerAlerts({"Cancel"});
    live.manBanPlayer();
    controls.setSelection(outlet::playerTable, {1}, Origin::user);
    live.manBanPlayer();
    // Still the one alert from the cancelled ban: the "IP Error" row is refused before any
    // question is asked.
    EXPECT_EQ(platform.alerts().size(), 1u);
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_FALSE(session.banListChanged);
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
}

// Count is the text of the player-count line and answer is the button queued for the alert. Where
// asks is false the answer is "Cancel", so quitting anyway proves that no answer was consulted.
struct QuitCase {
    const char* count;
    const char* answer;
    bool asks;
    bool quits;
};

class QuitQuestion : public LiveActionsTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitQuestion, AsksOnlyWithPlayersAndQuitsOnOk) {
    controls.setText(outlet::noOfPlayers, GetParam().count);
    // Enabled beforehand so that the check below can tell a button disabled by quitting from one
    // that was off already.
    controls.setEnabled(outlet::manQuitButton, true);
    platform.answerAlerts({GetParam().answer});
    EXPECT_EQ(live.quitGame(), GetParam().quits);
    EXPECT_EQ(platform.alerts().size(), GetParam().asks ? 1u : 0u);
    EXPECT_EQ(session.weHaveToQuit.load(), GetParam().quits);
    EXPECT_EQ(controls.enabled(outlet::manQuitButton), !GetParam().quits);
    EXPECT_EQ(controls.animating(outlet::manSpinner), GetParam().quits);  // until the end
    if (GetParam().quits) {
        EXPECT_THAT(sent, ElementsAre("say ---- The admin is quitting the server..."));
        EXPECT_EQ(controls.text(outlet::manServerStatus), "Please wait, server is going down...");
    } else {
        EXPECT_THAT(sent, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitQuestion,
    ::testing::Values(QuitCase{"3 player(s) and 1 bot(s)", "Cancel", true, false},
                      QuitCase{"3 player(s) and 1 bot(s)", "OK", true, true},
                      QuitCase{"0 player(s) and 0 bot(s)", "Cancel", false, true},
                      QuitCase{"Please wait while the game starts...", "Cancel", false, true}));

// Item 0 is the "select a map..." prompt and not a map, so choosing it must disable both the
// button and the menu item. Item 2 gives the command "map dm/mohdm1", with no quotes around the
// name.
TEST_F(LiveActionsTest, TheMapButtonFollowsTheSelectionAndTheMapIsSentUnquoted) {
    controls.setItems(outlet::mapSelector, {"select a map...", "obj/mp_palermo_obj", "dm/mohdm1"});
    controls.setInteger(outlet::mapSelector, 2, Origin::user);
    live.changeMapButtonControl();
    EXPECT_TRUE(controls.enabled(outlet::mapSelectorButton));
    EXPECT_TRUE(controls.enabled(outlet::mapMenuItem));
    live.changeMap();
    EXPECT_THAT(sent,
                ElementsAre("say ---- The admin is changing the current map...", "map dm/mohdm1"));
    controls.setInteger(outlet::mapSelector, 0, Origin::user);
    live.changeMapButtonControl();
    EXPECT_FALSE(controls.enabled(outlet::mapSelectorButton));
    EXPECT_FALSE(controls.enabled(outlet::mapMenuItem));
}

}  // namespace
}  // namespace corvane
