// The management window's adapters over any run: the row they act on, the questions they
// ask first, and how a refusal is shown.
#include "app/ManagementActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeRun.h"

namespace corvane {
namespace {

using ::testing::IsEmpty;

const PlayerRow alice{"1", "40", "3", "Alice", "10.0.0.5"};
const PlayerRow bob{"2", "55", "7", "Bob", "10.0.0.6"};

class ManagementActionsTest : public ::testing::Test {
  protected:
    ManagementActionsTest() {
        run.runStatus.phase = RunPhase::running;
        run.table = {alice, bob};
        controls.setRows(outlet::playerTable, playerTableRows(run.table));
    }

    test::FakePlatform platform;
    Controls controls;
    test::FakeRun run;
    ManagementActions actions{run, controls, platform};
};

TEST_F(ManagementActionsTest, KickAndBanActOnThePlayerOfTheSelectedRowAsTheTableShowsIt) {
    controls.setSelection(outlet::playerTable, {1});
    actions.manKickPlayer();
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].command, "kick");
    EXPECT_EQ(run.calls[0].argument, "2");

    // The ban asks first; Cancel sends nothing, OK sends it.
    platform.answerAlerts({"Cancel", "OK"});
    actions.manBanPlayer();
    EXPECT_EQ(run.calls.size(), 1u);
    actions.manBanPlayer();
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[1].command, "ban");
    EXPECT_EQ(platform.alertTitles(),
              (std::vector<std::string>{"This IP (10.0.0.6) will be banned",
                                        "This IP (10.0.0.6) will be banned"}));

    // A listing the table does not show yet: the player chosen is the one the table shows
    // in that row, whoever holds its place in the run's listing by now.
    run.table = {bob, alice};
    actions.manKickPlayer();
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[2].argument, "2");
    EXPECT_EQ(actions.selectedPlayer(), bob);
    // No row chosen, or one the table no longer has: nothing.
    controls.setSelection(outlet::playerTable, {});
    actions.manKickPlayer();
    controls.setSelection(outlet::playerTable, {5});
    actions.manBanPlayer();
    EXPECT_EQ(run.calls.size(), 3u);
}

TEST_F(ManagementActionsTest, ARefusalBeepsAndSaysWhyInTheStatusLine) {
    controls.setSelection(outlet::playerTable, {0});
    run.answers["kick"] =
        CommandResult::refusal(CommandResult::Code::stalePlayer, "the table no longer holds Alice");
    actions.manKickPlayer();
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_EQ(controls.text(outlet::manServerStatus), "the table no longer holds Alice");
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::red);
    // Done commands leave the line alone.
    controls.setText(outlet::rconCommandText, "/status");
    actions.rconCommand();
    EXPECT_EQ(run.calls.back().command, "raw");
    EXPECT_EQ(run.calls.back().argument, "status");
    EXPECT_EQ(platform.beeps(), 1);
}

TEST_F(ManagementActionsTest, QuitAsksWhilePlayersAreOnAndOnlyWhileTheServerRuns) {
    run.runStatus.listing = RunStatus::Listing::listed;
    run.runStatus.playerCount = 2;
    platform.answerAlerts({"Cancel", "OK"});
    EXPECT_FALSE(actions.quitGame());
    EXPECT_THAT(run.calls, IsEmpty());
    EXPECT_TRUE(actions.quitGame());
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].command, "quit");
    EXPECT_EQ(platform.alertTitles().size(), 2u);

    run.runStatus.phase = RunPhase::quitting;
    EXPECT_FALSE(actions.quitGame(false));
    EXPECT_EQ(run.calls.size(), 1u);
}

TEST_F(ManagementActionsTest, TheBotsFieldsNumberAfterTheRunsOwnQuestion) {
    bool asked = false;
    ManagementActions local(run, controls, platform, [&] {
        asked = true;
        controls.setText(outlet::manSetBotsLabel, "0");  // "Zero bots"
    });
    controls.setText(outlet::manSetBotsLabel, "12; quit");
    local.changeBotsAmount();
    EXPECT_TRUE(asked);
    EXPECT_EQ(run.calls.back().argument, "0");
    // Without a question the field's number goes as a number, never its text.
    controls.setText(outlet::manSetBotsLabel, "3; quit");
    actions.changeBotsAmount();
    EXPECT_EQ(run.calls.back().command, "bots");
    EXPECT_EQ(run.calls.back().argument, "3");
}

}  // namespace
}  // namespace corvane
