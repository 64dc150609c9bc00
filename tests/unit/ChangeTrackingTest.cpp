// The snapshot, the comparison and the save prompt that guards Open, New and the end.
#include "document/ChangeTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DocumentTestFixture.h"
#include "document/RecentDocuments.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

// Adds nothing of its own: controls, doc, docs(), parts, platform and dir are inherited from the
// shared fixture, and the derived class gives these tests their suite name.
class ChangeTrackingTest : public test::DocumentFixture {};

// The thirty snapshot fields and restartLimit, restartWindow and restartTimes.
TEST_F(ChangeTrackingTest, TheTrackedColumnHoldsTheSnapshotFields) {
    int tracked = 0;
    for (const auto& s : settingsTable()) tracked += s.tracked ? 1 : 0;
    // 33 in all. The sum moves when one setting too many or too few is marked as tracked, but not
    // when one is swapped for another.
    EXPECT_EQ(tracked, 30 + 3);
}

// Every setting changed on its own: tracked ones are seen by the comparison, the others
// only through serverEdited.
TEST_F(ChangeTrackingTest, EachTrackedSettingIsComparedAndNoOtherIs) {
    for (const auto& s : settingsTable()) {
        // Settings of kind list are passed over, so this loop says nothing about them.
        if (s.kind == SettingKind::list) continue;
        const ControlState field = controls.state(s.outlet);
        const int slider = s.slider.empty() ? 0 : controls.integer(s.slider);
        switch (s.kind) {
            case SettingKind::text:
                controls.setText(s.outlet, controls.text(s.outlet) + "x");
                break;
            case SettingKind::number:
                if (s.slider.empty()) {
                    controls.setText(s.outlet, controls.text(s.outlet) + "1");
                } else {
                    controls.setInteger(s.slider, slider + 1);  // what the comparison reads
                }
                break;
            default:
                // Flips a control that holds 0 or 1: 0 becomes 1 and 1 becomes 0, so the value
                // differs whatever the default was.
                controls.setInteger(s.outlet, 1 - controls.integer(s.outlet));
                break;
        }
        EXPECT_EQ(docs().checkDocumentEdited(), s.tracked) << s.key;
        // The outlet's text and integer and the slider's integer are put back one by one, so that
        // the next setting is the only one that differs from the snapshot.
        controls.setText(s.outlet, field.text);
        controls.setInteger(s.outlet, field.integer);
        if (!s.slider.empty()) controls.setInteger(s.slider, slider);
        // The comparison leaves the flag set once it has found a difference. Without this reset,
        // each setting after the first tracked one would be reported as edited, whether it is
        // compared or not.
        doc.setServerEdited(false);
    }
}

TEST_F(ChangeTrackingTest, ANumbersFieldTextIsNotComparedWhereItHasASlider) {
    controls.setText(outlet::maxPlayersLabel, "8abc");  // snapshot 8, slider still 8
    EXPECT_FALSE(docs().checkDocumentEdited());
    controls.setText(outlet::servMessTime, "4 minutes");  // no slider: integer value 4
    EXPECT_FALSE(docs().checkDocumentEdited());
    controls.setText(outlet::servMessTime, "5");
    EXPECT_TRUE(docs().checkDocumentEdited());
}

// Putting the old name back does not lower the flag that the first comparison raised, so the
// second call answers true although the values are equal again.
TEST_F(ChangeTrackingTest, AComparisonOnlySetsTheFlag) {
    controls.setText(outlet::serverName, "changed");
    EXPECT_TRUE(docs().checkDocumentEdited());
    controls.setText(outlet::serverName, "Mac OSX power server");
    EXPECT_TRUE(docs().checkDocumentEdited());
}

// Unlike the test above, no comparison runs between the two edits, so the flag is still down when
// newFile() compares, and it finds the final text equal to the snapshot.
TEST_F(ChangeTrackingTest, ChangedAndChangedBackAsksNothing) {
    controls.setText(outlet::serverName, "changed");
    controls.setText(outlet::serverName, "Mac OSX power server");
    docs().newFile();
    EXPECT_TRUE(platform.alerts().empty());
    EXPECT_EQ(platform.beeps(), 0);
}

TEST_F(ChangeTrackingTest, NoDiscardsTheChangesAndTheNextNewAsksNothing) {
    controls.setText(outlet::serverName, "changed");
    // Queued before the command, because the prompt is put up and answered inside newFile().
    platform.answerAlerts({"No"});
    docs().newFile();
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.title, "Server configuration changed");
    EXPECT_EQ(platform.alerts()[0].request.message, "Would you like to save your changes?");
    EXPECT_THAT(platform.alerts()[0].request.buttons, ElementsAre("Yes", "No", "Cancel"));
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    EXPECT_TRUE(platform.savePanels().empty());

    // The first newFile() put the defaults back and left nothing marked as edited, so this one
    // goes through without a prompt and the alert count stays at 1.
    docs().newFile();
    EXPECT_EQ(platform.alerts().size(), 1u);
}

// Cancel stops the command that asked: nothing is saved, replaced or discarded, and the
// next command asks again.
TEST_F(ChangeTrackingTest, CancelStopsNewOpenAndTheEnd) {
    const std::string other = writeDocument("other.corvanebrk", DocumentContents{});
    controls.setText(outlet::serverName, "changed");
    // One answer for each of the four calls below; each of them has to ask, because Cancel neither
    // saves the changes nor lowers the flag.
    platform.answerAlerts({"Cancel", "Cancel", "Cancel", "Cancel"});
    docs().newFile();
    docs().loadServerConfig(other);
    docs().loadFile();
    EXPECT_FALSE(docs().checkForChangedDocument());
    EXPECT_THAT(platform.alertTitles(),
                ElementsAre("Server configuration changed", "Server configuration changed",
                            "Server configuration changed", "Server configuration changed"));
    EXPECT_EQ(controls.text(outlet::serverName), "changed");
    EXPECT_EQ(docs().currentFileName(), "");
    // loadFile() asks about the changes before it shows its panel, so after Cancel no open panel
    // may have appeared.
    EXPECT_TRUE(platform.openPanels().empty());
    EXPECT_TRUE(platform.savePanels().empty());
    EXPECT_TRUE(doc.serverEdited());
}

// Two flips bring the value back to where it was, so a comparison has no difference to find. The
// prompt comes from the flag that documentEdited() raises on a user's click.
TEST_F(ChangeTrackingTest, ACheckBoxClickedTwiceStillAsks) {
    for (int i = 0; i < 2; ++i) {
        controls.setInteger(outlet::setFriendlyFire, 1 - controls.integer(outlet::setFriendlyFire),
                            Origin::user);
        doc.documentEdited();
    }
    platform.answerAlerts({"No"});
    docs().newFile();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Server configuration changed"));
}

TEST_F(ChangeTrackingTest, DefaultsThatChangeNoTrackedValueAskNothing) {
    // As the default buttons do: the groups run without marking the document.
    parts.runAllDefaultGroups();
    docs().newFile();
    EXPECT_TRUE(platform.alerts().empty());
}

TEST_F(ChangeTrackingTest, EmptyingTheBanListThroughTheDefaultsAsksNothing) {
    DocumentContents contents;
    contents.banList = std::vector<std::string>{"10.1.1.1", "10.1.1.2"};
    docs().loadServerConfig(writeDocument("bans.corvanebrk", contents));
    // Makes sure that two entries were really loaded; otherwise the list would be empty before the
    // defaults ran and the test would prove nothing.
    ASSERT_EQ(parts.banList().size(), 2u);
    parts.runAllDefaultGroups();
    EXPECT_TRUE(parts.banList().empty());
    docs().newFile();
    EXPECT_TRUE(platform.alerts().empty());
}

TEST_F(ChangeTrackingTest, YesSavesANamedDocumentAndLetsNewGoOn) {
    // Only one panel answer is queued. saveFile() uses it and the document gets its name, so the
    // later "Yes" writes to the same path without a panel, which the final count of 1 confirms.
    platform.answerSavePanels({dir.file("named.corvanebrk")});
    ASSERT_TRUE(docs().saveFile());
    controls.setText(outlet::serverName, "keep me");
    platform.answerAlerts({"Yes"});
    docs().newFile();
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    // The file holds the edited name while the control is back at the default, so the save took
    // place before newFile() replaced the values.
    EXPECT_NE(test::readFile(dir.file("named.corvanebrk")).find("keep me"), std::string::npos);
    EXPECT_EQ(platform.savePanels().size(), 1u);
}

// "Yes" means keep the changes: when they were not saved, nothing may replace them.
TEST_F(ChangeTrackingTest, YesWithACancelledSavePanelStopsNew) {
    controls.setText(outlet::serverName, "keep me");
    platform.answerAlerts({"Yes"});
    // An empty optional stands for a panel closed without a path.
    platform.answerSavePanels({std::nullopt});
    docs().newFile();
    EXPECT_EQ(platform.savePanels().size(), 1u);
    EXPECT_EQ(controls.text(outlet::serverName), "keep me");
    EXPECT_TRUE(edited());
    // The document is still marked as edited after the stopped command, and the check still tells
    // its caller not to go on.
    EXPECT_FALSE(docs().checkForChangedDocument());
}

TEST_F(ChangeTrackingTest, YesWithAFailedSaveStopsOpen) {
    const std::string other =
        writeDocument("other.corvanebrk", {{{"serverName", "Other"}}, {}, {}});
    controls.setText(outlet::serverName, "keep me");
    // A folder as the target: the rename fails, also for root.
    ::mkdir(dir.file("taken.corvanebrk").c_str(), 0700);
    // "Yes" answers the save prompt and "OK" closes the alert about the failed save. That failure
    // stops the load just as Cancel would, so "Other" must not reach the name field.
    platform.answerAlerts({"Yes", "OK"});
    platform.answerSavePanels({dir.file("taken.corvanebrk")});
    docs().loadServerConfig(other);
    EXPECT_THAT(platform.alertTitles(),
                ElementsAre("Server configuration changed", "The file could not be saved"));
    EXPECT_EQ(controls.text(outlet::serverName), "keep me");
    EXPECT_NE(docs().currentFileName(), other);
}

// The save comes before the open panel, so cancelling the panel does not undo it: the document now
// goes by the saved path, keeps its values and is no longer edited.
TEST_F(ChangeTrackingTest, YesThenACancelledOpenPanelKeepsTheSavedDocumentOpen) {
    platform.answerSavePanels({dir.file("saved.corvanebrk")});
    controls.setText(outlet::serverName, "saved name");
    platform.answerAlerts({"Yes"});
    platform.answerOpenPanels({std::nullopt});
    docs().loadFile();
    EXPECT_EQ(platform.openPanels().size(), 1u);
    EXPECT_EQ(docs().currentFileName(), dir.file("saved.corvanebrk"));
    EXPECT_EQ(controls.text(outlet::serverName), "saved name");
    EXPECT_FALSE(edited());
}

TEST(RecentDocuments, KeepsTheTenNewestOnceEach) {
    MemoryPreferenceStore preferences;
    RecentDocuments recent(preferences);
    // Adds 0 to 11, each at the front, so the list then runs from 11 down to 2, and 0 and 1 have
    // dropped off the end.
    for (int i = 0; i < 12; ++i) recent.add("/docs/" + std::to_string(i) + ".corvanebrk");
    // Already listed, so it moves to the front instead of appearing twice: 5, 11, 10, 9, 8, 7, 6,
    // 4, 3, 2. The length stays 10 and index 9 is still 2.
    recent.add("/docs/5.corvanebrk");
    // The stored list is separated by line feeds, so a path that contains one would be read back
    // as two entries. It is refused, as is the empty path below.
    recent.add("/docs/bad\nname.corvanebrk");
    recent.add("");
    const auto list = recent.list();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], "/docs/5.corvanebrk");
    EXPECT_EQ(list[1], "/docs/11.corvanebrk");
    EXPECT_EQ(list[9], "/docs/2.corvanebrk");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/docs/5.corvanebrk"), 1);
}

TEST(RecentDocuments, AHandEditedListIsCleanedWhenRead) {
    MemoryPreferenceStore preferences;
    // The empty line is dropped and the second "/a" is ignored, so the first occurrence decides
    // the place in the list.
    preferences.set("recentDocuments", "/a\n\n/b\n/a\n");
    EXPECT_THAT(RecentDocuments(preferences).list(), ElementsAre("/a", "/b"));
}

}  // namespace
}  // namespace corvane
