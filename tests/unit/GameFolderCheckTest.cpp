/*
 * Runs GameFolderCheck on real files in a temporary folder and compares the controls, alerts,
 * opened pages and preferences it leaves behind. make() lays out one state of the folder and
 * returns the path that a test puts in the gameFolder control, where the check reads it. Answers
 * to alerts and open panels are queued on the FakePlatform first, because the check asks for them
 * while it runs. expectReady() and expectUnusable() then compare the two end states.
 */
#include "process/GameFolderCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakePlatform.h"
#include "TempDir.h"
#include "common/WebAddresses.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

enum class Layout { mode755, mode775, mode700, missing, danglingLink, folderIsAFile };

class GameFolderCheckTest : public ::testing::Test {
  protected:
    GameFolderCheckTest() {
        check.discoverMaps = [this] { ++discoveries; };
        check.emptyAvailableMaps = [this] { ++emptied; };
    }
    std::string make(Layout layout) {
        const std::string exe = dir.file("mohaab_server");
        switch (layout) {
            case Layout::mode755:
            case Layout::mode775:
            case Layout::mode700:
                test::writeFile(exe, "#!/bin/sh\n");
                // Sets the mode outright, since the permissions of a newly created file depend on
                // the process's umask.
                chmod(exe.c_str(), layout == Layout::mode755   ? 0755
                                   : layout == Layout::mode775 ? 0775
                                                               : 0700);
                return dir.path();
            case Layout::missing:
                return dir.path();
            case Layout::danglingLink:
                // The target is not created, so the name exists in the folder while anything that
                // follows the link finds no file.
                EXPECT_EQ(symlink(dir.file("gone").c_str(), exe.c_str()), 0);
                return dir.path();
            case Layout::folderIsAFile:
                // Gives a plain file as the game folder: a path below it cannot be resolved, which
                // the system reports as ENOTDIR and not as ENOENT.
                test::writeFile(dir.file("plain"), "x");
                return dir.file("plain");
        }
        return {};
    }
    void expectUnusable() {
        EXPECT_FALSE(controls.enabled(outlet::launchButton));
        EXPECT_FALSE(controls.enabled(outlet::launchMenuItem));
        for (const Outlet o :
             {outlet::addButton, outlet::downButton, outlet::gameType, outlet::removeButton,
              outlet::upButton, outlet::refreshButton, outlet::defaultButton}) {
            EXPECT_FALSE(controls.enabled(o)) << o;
        }
        EXPECT_EQ(controls.colour(outlet::statusMessage), TextColour::red);
        EXPECT_EQ(emptied, 1);
        EXPECT_EQ(discoveries, 0);
    }
    // The count is a total over the test, so this fits a test that makes a folder ready once;
    // emptied is left unchecked.
    void expectReady() {
        EXPECT_EQ(controls.text(outlet::gameFolderText), "Medal of Honor game folder:");
        EXPECT_EQ(controls.colour(outlet::gameFolderText), TextColour::black);
        EXPECT_EQ(controls.text(outlet::statusMessage), "The server is ready for launch.");
        EXPECT_TRUE(controls.enabled(outlet::launchButton));
        EXPECT_TRUE(controls.enabled(outlet::refreshButton));
        EXPECT_EQ(discoveries, 1);
    }

    test::TempDir dir;
    test::FakePlatform platform;
    Controls controls;
    MemoryPreferenceStore preferences;
    // Must stay below the three objects it is built from, since members are initialised in the
    // order of their declaration.
    GameFolderCheck check{controls, platform, preferences};
    int discoveries = 0, emptied = 0;
};

TEST_F(GameFolderCheckTest, ReadyFolderRunsDiscoveryAndAnswersTrue) {
    controls.setText(outlet::gameFolder, make(Layout::mode755));
    EXPECT_TRUE(check.checkCurrentGameFolder());
    expectReady();
    EXPECT_TRUE(platform.alerts().empty());
}

TEST_F(GameFolderCheckTest, MissingExecutableOffersHelp) {
    controls.setText(outlet::gameFolder, make(Layout::missing));
    platform.answerAlerts({"Online help"});
    EXPECT_FALSE(check.checkCurrentGameFolder());
    expectUnusable();
    EXPECT_EQ(controls.text(outlet::gameFolderText), "mohaab_server is not here:");
    EXPECT_EQ(controls.colour(outlet::gameFolderText), TextColour::red);
    EXPECT_EQ(controls.text(outlet::statusMessage), "No valid game folder in preferences.");
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Dedicated server executable missing"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::mohExec)));
    EXPECT_EQ(platform.beeps(), 1);
}

// Mode 0775 lets everyone run the file and is still refused, so the check looks at more than the
// execute bits. Declining the repair leaves the mode as it was.
TEST_F(GameFolderCheckTest, WrongModeDeclinedStaysUnusable) {
    controls.setText(outlet::gameFolder, make(Layout::mode775));
    platform.answerAlerts({"No"});
    EXPECT_FALSE(check.checkCurrentGameFolder());
    expectUnusable();
    EXPECT_EQ(controls.text(outlet::statusMessage), "No valid executable in game folder.");
    EXPECT_EQ(controls.colour(outlet::gameFolderText), TextColour::red);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("mohaab_server is not executable"));
    struct stat st {};
    stat(dir.file("mohaab_server").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0775u);
}

// A caller must not read false as an unusable folder: after a successful repair the controls show
// ready and discovery has run once, yet the answer is false. The two queued answers serve the
// question and then the report of the fix.
TEST_F(GameFolderCheckTest, RepairSets755ShowsReadyAndStillAnswersFalse) {
    controls.setText(outlet::gameFolder, make(Layout::mode700));
    platform.answerAlerts({"Yes", "OK"});
    EXPECT_FALSE(check.checkCurrentGameFolder());
    struct stat st {};
    stat(dir.file("mohaab_server").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_THAT(platform.alertTitles(),
                ElementsAre("mohaab_server is not executable", "The fix worked"));
    expectReady();
}

TEST_F(GameFolderCheckTest, DanglingLinkAndFileAsFolderCountAsMissing) {
    // Both layouts share one temporary folder; the second uses another file name, so the link left
    // by the first does not get in its way.
    for (const Layout layout : {Layout::danglingLink, Layout::folderIsAFile}) {
        EXPECT_EQ(gameFolderState(make(layout)), GameFolderState::executableMissing);
    }
}

TEST_F(GameFolderCheckTest, ChooserKeepsTheLastConfirmedFolderInThePreferences) {
    const std::string ready = make(Layout::mode755);
    controls.setText(outlet::gameFolder, "/previous");
    // The first panel picks the ready folder and the second, with nullopt, is a cancel.
    platform.answerOpenPanels({ready, std::nullopt});
    platform.answerAlerts({"Cancel"});
    check.browseForGameFolder();
    EXPECT_EQ(controls.text(outlet::gameFolder), ready);
    EXPECT_EQ(preferences.get(gameAppPathKey), ready);
    ASSERT_EQ(platform.openPanels().size(), 1u);
    EXPECT_TRUE(platform.openPanels()[0].foldersOnly);
    EXPECT_EQ(platform.openPanels()[0].startFolder, "/previous");

    controls.setText(outlet::gameFolder, ready);
    check.browseForGameFolder();  // cancelled
    EXPECT_EQ(controls.text(outlet::gameFolder), ready);
    EXPECT_EQ(preferences.get(gameAppPathKey), ready);
    EXPECT_EQ(discoveries, 2);  // checked after each use
}

}  // namespace
}  // namespace corvane
