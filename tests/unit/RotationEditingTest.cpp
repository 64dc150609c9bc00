/*
 * Checks how the map rotation is edited, by driving a MapsEditor through the same controls the
 * window shows. The fixture first lets the editor look for maps in an empty game folder, which
 * leaves the built-in ones as the available list. Each test then sets a rotation, a selection or a
 * game type, calls the editor and compares the list, its space-separated text, the table titles,
 * the buttons and the beeps. The search finishes only while the fake platform is drained, so
 * whatever depends on its result has to wait for that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "TempDir.h"
#include "maps/MapsEditor.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

enum class Op { add, remove, up, down };

// One edit with the state it must leave. The selection before and after belongs to the same table,
// the one the operation reads.
struct EditCase {
    const char* name;
    std::vector<std::string> rotation;
    std::vector<int> selection;  // of the available table for add, of the rotation otherwise
    Op op;
    std::vector<std::string> rotationAfter;
    std::vector<int> selectionAfter;
    int beeps;
    bool addEnabled;
    bool removeEnabled;
    // Whether the editor reported an edit, which is not the same as a changed list: adding to a
    // full rotation reports one, moving a block already at the top does not.
    bool edited;
};

// GoogleTest finds this by its name and uses it to print the parameter, so a failure shows the
// case name instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives distinct names numbered from 0, so maps(48) ends with dm/m47.
std::vector<std::string> maps(int count, const std::string& prefix = "dm/m") {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// Both lists are taken by value, so the one passed in stays as it was.
std::vector<std::string> plus(std::vector<std::string> list, std::vector<std::string> more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

MapDiscoveryOptions noCache() {
    MapDiscoveryOptions options;
    options.tools = {"/usr/bin/unzip", ""};
    options.cacheFile.clear();
    return options;
}

class RotationEditingTest : public ::testing::Test {
  protected:
    // The folder has to be set before the search starts, and the search has to end before a test
    // selects rows of the available table.
    RotationEditingTest() {
        controls.setText(outlet::gameFolder, game.path());  // no archives: built-ins only
        editor.initMapArrays();
        discover();  // tag 1: the eighteen built-in maps
        // Cleared last, so that reports made during the set-up do not count as an edit by the
        // test.
        edited = false;
    }

    // Starts the search and runs the platform's posted work until the maps are ready. A search
    // that takes over 20 seconds is recorded as a failure, but the constructor still goes on.
    void discover() {
        editor.getMapsFromDisk();
        EXPECT_TRUE(
            platform.drainUntil([this] { return editor.mapsReady(); }, std::chrono::seconds(20)));
    }

    void run(Op op) {
        switch (op) {
            case Op::add:
                editor.addMap();
                break;
            case Op::remove:
                editor.removeMap();
                break;
            case Op::up:
                editor.moveMapUp();
                break;
            case Op::down:
                editor.moveMapDown();
                break;
        }
    }

    test::TempDir game;
    test::FakePlatform platform;
    Controls controls;
    bool edited = false;
    // Declared last because it is built from the controls and the platform and its callback writes
    // to the flag above. Members are destroyed in reverse order, so the editor goes before the
    // things it uses.
    MapsEditor editor{controls, platform, [this] { edited = true; }, noCache()};
};

class RotationEditingCases : public RotationEditingTest,
                             public ::testing::WithParamInterface<EditCase> {};

TEST_P(RotationEditingCases, GivesTheRotationSelectionBeepsAndButtons) {
    const EditCase& c = GetParam();
    editor.setSelectedMapArray(c.rotation);
    editor.refreshSelectedTableTitle();
    // Adding works on the rows selected among the available maps, the other operations on rows of
    // the rotation itself.
    const Outlet table = c.op == Op::add ? outlet::availableMaps : outlet::selectedMaps;
    controls.setSelection(table, c.selection, Origin::user);

    run(c.op);

    EXPECT_EQ(editor.selectedMapArray(), c.rotationAfter);
    EXPECT_EQ(controls.selection(table), c.selectionAfter);
    // The count runs from the start of the fixture, so this also demands that the set-up made no
    // beep.
    EXPECT_EQ(platform.beeps(), c.beeps);
    EXPECT_EQ(controls.enabled(outlet::addButton), c.addEnabled);
    EXPECT_EQ(controls.enabled(outlet::removeButton), c.removeEnabled);
    EXPECT_EQ(edited, c.edited);
    EXPECT_EQ(controls.title(outlet::selectedMaps),
              "Maps in rotation (" + std::to_string(c.rotationAfter.size()) + ")");
    EXPECT_EQ(controls.rows(outlet::selectedMaps).size(), c.rotationAfter.size());
    // The rotation's text form has one space between names and none at either end.
    std::string joined;
    for (const auto& m : c.rotationAfter) joined += (joined.empty() ? "" : " ") + m;
    EXPECT_EQ(controls.text(outlet::mapRotation), joined);
}

const std::vector<std::string> abcd{"A", "B", "C", "D"};

// A rotation holds 1 to 50 maps. With 48 in it and three selected, two are added, the third is
// dropped with a single beep, and Add goes off. Removing all of A, B, C stops at C, and Remove
// goes off. Rows are taken in table order, so selecting {12, 1} adds row 1 first. Moving the block
// B, C up puts A below it, giving B C A D. With a gap, as in {1, 3}, the rows do not each move by
// one: the result is again B C A D, not B A D C.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationEditingCases,
    ::testing::Values(
        EditCase{"FortyEightPlusThreeAddsTwoAndBeepsOnce",
                 maps(48),
                 {0, 11, 12},
                 Op::add,
                 plus(maps(48), {"obj/mp_palermo_obj", "dm/mohdm1"}),
                 {0, 11, 12},
                 1,
                 false,
                 true,
                 true},
        EditCase{"AddAppendsInRowOrder",
                 {"A"},
                 {12, 1},
                 Op::add,
                 {"A", "obj/mp_montebattaglia_tow", "dm/mohdm2"},
                 {12, 1},
                 0,
                 true,
                 true,
                 true},
        EditCase{"AddToAFullRotationOnlyBeeps",
                 maps(50),
                 {3},
                 Op::add,
                 maps(50),
                 {3},
                 1,
                 false,
                 true,
                 true},
        EditCase{"AddWithoutSelectionOnlyRefreshes",
                 {"A"},
                 {},
                 Op::add,
                 {"A"},
                 {},
                 0,
                 true,
                 false,
                 false},
        EditCase{"RemoveAllKeepsTheLastWithOneBeep",
                 {"A", "B", "C"},
                 {0, 1, 2},
                 Op::remove,
                 {"C"},
                 {0},
                 1,
                 true,
                 false,
                 true},
        EditCase{"RemoveHitsTheRowsAsShown",
                 abcd,
                 {1, 3},
                 Op::remove,
                 {"A", "C"},
                 {1},
                 0,
                 true,
                 true,
                 true},
        EditCase{"RemoveTheOnlyMapBeeps", {"A"}, {0}, Op::remove, {"A"}, {0}, 1, true, false, true},
        EditCase{"RemoveWithoutSelectionOnlyRefreshes",
                 abcd,
                 {},
                 Op::remove,
                 abcd,
                 {},
                 0,
                 true,
                 true,
                 false},
        EditCase{"BlockMovesUp",
                 abcd,
                 {1, 2},
                 Op::up,
                 {"B", "C", "A", "D"},
                 {0, 1},
                 0,
                 true,
                 true,
                 true},
        EditCase{"BlockMovesDown",
                 abcd,
                 {1, 2},
                 Op::down,
                 {"A", "D", "B", "C"},
                 {2, 3},
                 0,
                 true,
                 true,
                 true},
        EditCase{"BlockAtTheTopStays", abcd, {0, 1}, Op::up, abcd, {0, 1}, 0, true, true, false},
        EditCase{
            "BlockAtTheBottomStays", abcd, {2, 3}, Op::down, abcd, {2, 3}, 0, true, true, false},
        EditCase{"SplitSelectionUpMovesTheRowAboveToTheSpansEnd",
                 abcd,
                 {1, 3},
                 Op::up,
                 {"B", "C", "A", "D"},
                 {0, 1, 3},
                 0,
                 true,
                 true,
                 true},
        EditCase{"SplitSelectionDownMovesTheRowAfterTheSpan",
                 {"A", "B", "C", "D", "E"},
                 {0, 2},
                 Op::down,
                 {"C", "A", "B", "D", "E"},
                 {2},
                 0,
                 true,
                 true,
                 true},
        EditCase{"RowsThatNoLongerExistAreIgnored",
                 {"A", "B"},
                 {1, 7, 9},
                 Op::remove,
                 {"A"},
                 {},
                 0,
                 true,
                 false,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The selection in the available table survives an add, so the second call adds row 11, dm/mohdm1,
// once more. Duplicates are kept: one map at the start and two added make three.
TEST_F(RotationEditingTest, SameMapAddedTwiceStandsTwice) {
    editor.setSelectedMapArray({"dm/mohdm1"});
    controls.setSelection(outlet::availableMaps, {11});
    editor.addMap();
    editor.addMap();
    EXPECT_EQ(controls.text(outlet::mapRotation), "dm/mohdm1 dm/mohdm1 dm/mohdm1");
}

TEST_F(RotationEditingTest, GameTypeChangeSetsItsDefaultRotation) {
    controls.setInteger(outlet::gameType, 5, Origin::user);  // Liberation, tag 6
    editor.selectGameType();
    // Must be checked before draining: the new search is still under way then, and its end
    // replaces this title with the count.
    EXPECT_EQ(controls.title(outlet::availableMaps), "Looking for maps...");
    EXPECT_TRUE(
        platform.drainUntil([this] { return editor.mapsReady(); }, std::chrono::seconds(20)));
    EXPECT_EQ(controls.text(outlet::mapRotation),
              "lib/mp_anzio_lib lib/mp_bizerteharbor_lib lib/mp_tunisia_lib lib/mp_ship_lib");
    EXPECT_EQ(controls.title(outlet::selectedMaps), "Maps in rotation (4)");
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (4)");
    EXPECT_TRUE(edited);
}

TEST_F(RotationEditingTest, DefaultButtonGivesElevenMapsWithoutDm) {
    // Only the value changes here. No new search is started, and the defaults follow the game type
    // held in the control.
    controls.setInteger(outlet::gameType, 1);  // Team Match, tag 2
    editor.setSelectedMapArray({"A"});
    editor.defaultMaps();
    // Has to stop the test on a wrong size, since front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(editor.selectedMapArray().size(), 11u);
    for (const auto& map : editor.selectedMapArray()) EXPECT_FALSE(map.starts_with("dm/"));
    EXPECT_EQ(editor.selectedMapArray().front(), "obj/mp_palermo_obj");
    EXPECT_EQ(editor.selectedMapArray().back(), "lib/mp_ship_lib");
    EXPECT_TRUE(edited);
}

TEST_F(RotationEditingTest, EmptyRotationHasAnEmptyStringForm) {
    // Old text is put in first, so the check below proves that the empty rotation was written out
    // and the control not merely left alone.
    controls.setText(outlet::mapRotation, "stale");
    // The menu's entries count from 0 to 5, so 6 is just past the last one.
    controls.setInteger(outlet::gameType, 6);  // no such entry: no maps
    editor.setDefaultRotation();
    EXPECT_THAT(editor.selectedMapArray(), IsEmpty());
    EXPECT_EQ(controls.text(outlet::mapRotation), "");
    EXPECT_EQ(controls.title(outlet::selectedMaps), "Maps in rotation (0)");
    // Remove is off with no maps just as it is with one, while Add stays on because there is room.
    EXPECT_FALSE(controls.enabled(outlet::removeButton));
    EXPECT_TRUE(controls.enabled(outlet::addButton));
}

TEST_F(RotationEditingTest, TablesServeTheirListsAndOthersHaveNoRows) {
    editor.setSelectedMapArray({"A", "B"});
    editor.refreshSelectedTableTitle();
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(controls.rows(outlet::selectedMaps), (Rows{{"A"}, {"B"}}));
    const Rows available = controls.rows(outlet::availableMaps);
    // Guards the access to row 17. That is the last of the eighteen, and the dm maps fill rows 11
    // to 17.
    ASSERT_EQ(available.size(), 18u);
    EXPECT_EQ(available[17], std::vector<std::string>{"dm/mohdm7"});
    EXPECT_THAT(controls.rows(outlet::playerTable), IsEmpty());
}

TEST_F(RotationEditingTest, GameTypeMenuHasTheSixEntries) {
    // The order matters, as the game type control holds the position in this menu: 0 is
    // Free-For-All, tag 1, and 5 is Liberation, tag 6. Moving an entry would change what a stored
    // number selects.
    EXPECT_THAT(controls.items(outlet::gameType),
                ElementsAre("Free-For-All", "Team Match", "Round-Based Match", "Objective Match",
                            "Tug of War", "Liberation"));
}

}  // namespace
}  // namespace corvane
