// The management window's presenter: it draws the run it follows, and only that run.
#include "app/ManagementPresenter.h"

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeRun.h"

namespace corvane {
namespace {

// Two flags give all the answers. connecting is the opposite of read, so this link is never both
// at once, and statusLine passes the run's notice on unchanged and shows reach by its colour
// alone.
struct TestLink final : ManagementPresenter::Link {
    bool reach = true;
    bool read = true;
    bool reachable() const override { return reach; }
    bool connecting() const override { return !read; }
    bool everRead() const override { return read; }
    bool statusRead() const override { return read; }
    ConnectionLine statusLine(const RunNotices& notices) const override {
        return {notices.server, reach ? TextColour::black : TextColour::red};
    }
};

class ManagementPresenterTest : public ::testing::Test {
  protected:
    // The two runs differ in phase so that the restart and cancel items must swap when the window
    // goes from one to the other.
    ManagementPresenterTest() {
        first.runStatus.phase = RunPhase::running;
        first.runStatus.map = "dm/mohdm1";
        first.runStatus.playerCount = 1;
        first.runStatus.listing = RunStatus::Listing::listed;
        first.runStatus.restartCount = 2;
        first.runNotices.server = "The server is running.";
        first.table = {{"1", "40", "3", "Alice", "10.0.0.5"}};
        second.runStatus.phase = RunPhase::waitingToRestart;
        second.runNotices.server = "Waiting.";
    }

    test::FakePlatform platform;
    Controls controls;
    // Runs and link are declared above the presenter, so they outlive it even when a test ends
    // while it still follows one.
    test::FakeRun first;
    test::FakeRun second;
    TestLink link;
    ManagementPresenter presenter{controls, platform};
};

TEST_F(ManagementPresenterTest, ARunsChangesAreDrawnUntilTheWindowFollowsAnotherRun) {
    presenter.follow(first, link);
    first.tell(RunChange::status);
    first.tell(RunChange::players);
    first.tell(RunChange::phase);
    EXPECT_EQ(controls.text(outlet::manCurrentMap), "dm/mohdm1");
    EXPECT_EQ(controls.text(outlet::noOfPlayers), "1 player(s) and 0 bot(s)");
    EXPECT_EQ(controls.text(outlet::manRestartCount), "Restarts since the launch: 2");
    EXPECT_EQ(controls.text(outlet::manServerStatus), "The server is running.");
    EXPECT_EQ(controls.rows(outlet::playerTable).size(), 1u);
    EXPECT_TRUE(controls.enabled(outlet::restartMenuItem));

    presenter.follow(second, link);
    // Following another run must end the listening on the old one, or its changes would still be
    // drawn.
    EXPECT_EQ(first.listenerCount(), 0u);
    // The lines of the run shown before are gone at once.
    EXPECT_EQ(controls.text(outlet::manCurrentMap), "");
    EXPECT_EQ(controls.text(outlet::manRestartCount), "");
    // A change on the run left behind; the map line must stay blank although this run tells of a
    // new map.
    first.runStatus.map = "obj/obj_team2";
    first.tell(RunChange::status);
    EXPECT_EQ(controls.text(outlet::manCurrentMap), "");

    second.tell(RunChange::status);
    second.tell(RunChange::phase);
    EXPECT_EQ(controls.text(outlet::manServerStatus), "Waiting.");
    EXPECT_FALSE(controls.enabled(outlet::restartMenuItem));
    EXPECT_TRUE(controls.enabled(outlet::cancelRestartMenuItem));

    presenter.unfollow();
    EXPECT_EQ(second.listenerCount(), 0u);
}

TEST_F(ManagementPresenterTest, ARunOutOfReachOffersNoRestartAndShowsNoCountBeforeItWasRead) {
    link.reach = false;
    link.read = false;
    presenter.follow(first, link);
    presenter.showSpinner();
    presenter.showPhase();
    presenter.showStatus();
    EXPECT_TRUE(controls.animating(outlet::manSpinner));
    // The run itself is in the running phase, so it is the link being out of reach that turns the
    // item off.
    EXPECT_FALSE(controls.enabled(outlet::restartMenuItem));
    EXPECT_FALSE(controls.enabled(outlet::cancelRestartMenuItem));
    // The run holds a count of 2, which stays hidden until the link has read it.
    EXPECT_EQ(controls.text(outlet::manRestartCount), "");
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::red);
}

}  // namespace
}  // namespace corvane
