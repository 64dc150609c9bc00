// Discovery over real archives in a temporary game folder, listed by the real unzip.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>

#include "FakePlatform.h"
#include "MapArchives.h"
#include "TempDir.h"
#include "maps/ArchiveLister.h"
#include "maps/BuiltinMaps.h"
#include "maps/MapsEditor.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exact text expected in the log when the first tool path cannot be used. It stays the same
// when a test configures another first path, as the tests with no/unzip show.
constexpr const char* missingToolLine = "/usr/bin/unzip is not found, trying local unzip command!";

// Copies the program's own built-in list for a tag into strings, so expectations follow that list
// instead of repeating it.
std::vector<std::string> builtins(int tag) {
    const auto maps = builtinMaps(tag, BuiltinVariant::availableList);
    return {maps.begin(), maps.end()};
}

// Positions of the game-type menu by tag.
int positionOf(int tag) {
    // Menu positions start at 0 and tags at 1, so tag 4 is selected by position 3.
    return tag - 1;
}

// Gives each test a fresh game folder, a set of controls and a fake platform. Tests fill the
// folder first, then call discover or found, which create the editor if the test has not made one
// with its own tool paths.
class MapDiscoveryTest : public ::testing::Test {
  protected:
    // Only main exists at the start. Tests that need mainta create it themselves, so the others
    // also cover a game folder without it.
    MapDiscoveryTest() {
        std::filesystem::create_directory(game.file("main"));
        controls.setText(outlet::gameFolder, game.path());
    }

    // Builds a new editor on the same controls and drops the previous one, so a test can switch
    // tools halfway. The first path is the preferred tool and the second the fallback; the empty
    // default leaves no fallback.
    MapsEditor& editor(ListingToolPaths tools = {"/usr/bin/unzip", ""}) {
        maps = std::make_unique<MapsEditor>(
            controls, platform, [this] { edited = true; }, std::move(tools));
        maps->initMapArrays();
        return *maps;
    }

    // The maps the available table lists, as the window shows them.
    std::vector<std::string> available() const {
        std::vector<std::string> names;
        for (const auto& row : controls.rows(outlet::availableMaps)) names.push_back(row.at(0));
        return names;
    }

    std::vector<std::string> discover(int tag) {
        // A test that wants other tools must call editor first, otherwise the default pair is used
        // here.
        if (!maps) editor();
        // The game type has to be selected before the scan, because getMapsFromDisk takes it from
        // the controls.
        controls.setInteger(outlet::gameType, positionOf(tag));
        maps->getMapsFromDisk();
        return available();
    }

    // The maps discovery adds after the built-in ones.
    std::vector<std::string> found(int tag) {
        // Checks that the list begins with the built-in maps in their own order, then cuts them
        // off. For tag 1 there are 18, so a list of 19 rows returns just its last one.
        const std::vector<std::string> all = discover(tag);
        const std::size_t skip = builtins(tag).size();
        EXPECT_GE(all.size(), skip);
        EXPECT_TRUE(
            std::equal(all.begin(), all.begin() + static_cast<long>(skip), builtins(tag).begin()));
        return {all.begin() + static_cast<long>(skip), all.end()};
    }

    // Members are destroyed in reverse order, so the editor goes before the controls and the
    // platform it was given, and the folder is removed last.
    test::TempDir game;
    test::FakePlatform platform;
    Controls controls;
    std::unique_ptr<MapsEditor> maps;
    // Set by the callback handed to the editor. Discovery by itself must not count as an edit.
    bool edited = false;
};

TEST_F(MapDiscoveryTest, OpensOnlyTheCustomArchiveAndTakesItsObjectiveMap) {
    // This entry would fit the objective rule too, so its absence from the result shows that the
    // archive was passed over because of its name.
    test::makeMapArchive(game.file("main/Pak0.pk3"), {"maps/obj/mp_fromthepak.bsp"});
    // The second entry contains .bsp but does not end in it, so it must not produce a map.
    test::makeMapArchive(game.file("main/custom.pk3"),
                         {"maps/obj/mp_test.bsp", "maps/obj/mp_test.bsp.txt"});
    std::vector<std::string> expected = builtins(4);
    expected.push_back("obj/mp_test");
    EXPECT_EQ(discover(4), expected);
    // Nine built-in objective maps plus the one found give 10. The title, the rows and the
    // space-separated string form must all agree.
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (10)");
    EXPECT_EQ(controls.rows(outlet::availableMaps).back(), std::vector<std::string>{"obj/mp_test"});
    EXPECT_EQ(controls.rows(outlet::availableMaps).size(), 10u);
    EXPECT_EQ(controls.text(outlet::availableMapList),
              "obj/mp_bologna_obj obj/mp_castello_obj obj/mp_palermo_obj obj/mp_bizertefort_obj "
              "obj/mp_ship_lib obj/obj_team1 obj/obj_team2 obj/obj_team3 obj/obj_team4 "
              "obj/mp_test");
    // No /mainta: nothing is said about it.
    EXPECT_THAT(platform.logLines(), IsEmpty());
    EXPECT_FALSE(edited);
}

TEST_F(MapDiscoveryTest, UpperCaseEntryKeepsItsLetterCase) {
    // The archive extension, the maps folder and the .bsp suffix are matched without regard to
    // case, while the part kept between them, DM/Arena, is left as written.
    test::makeMapArchive(game.file("main/arena.PK3"), {"MAPS/DM/Arena.BSP"});
    EXPECT_THAT(found(1), ElementsAre("DM/Arena"));
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (19)");
}

TEST_F(MapDiscoveryTest, TugOfWarAndLiberationStemRules) {
    // One archive serves both tags. Tag 5 takes the _tow stem and leaves mp_new_obj; tag 6 takes
    // the _lib stem and leaves mp_new, although both lie in the lib folder.
    test::makeMapArchive(game.file("main/new.pk3"),
                         {"maps/obj/mp_new_tow.bsp", "maps/obj/mp_new_obj.bsp",
                          "maps/lib/mp_new_lib.bsp", "maps/lib/mp_new.bsp"});
    EXPECT_THAT(found(5), ElementsAre("obj/mp_new_tow"));
    // The second scan replaces the rows of the first: found would fail its check of the leading
    // rows if they were appended.
    EXPECT_THAT(found(6), ElementsAre("lib/mp_new_lib"));
}

TEST_F(MapDiscoveryTest, MainThenMaintaAndDuplicatesKept) {
    std::filesystem::create_directory(game.file("mainta"));
    test::makeMapArchive(game.file("main/b.pk3"), {"maps/lib/mp_anzio_lib.bsp"});
    test::makeMapArchive(game.file("mainta/a.pk3"),
                         {"maps/lib/mp_anzio_lib.bsp", "maps/lib/mp_ta_lib.bsp"});
    EXPECT_THAT(found(6), ElementsAre("lib/mp_anzio_lib", "lib/mp_anzio_lib", "lib/mp_ta_lib"));
    const auto all = available();
    // One comes from the built-in list and one from each folder.
    EXPECT_EQ(std::count(all.begin(), all.end(), "lib/mp_anzio_lib"), 3);
}

TEST_F(MapDiscoveryTest, ArchivesAreOpenedInNameOrder) {
    // Created out of order, so that neither creation order nor its reverse gives the expected
    // result.
    test::makeMapArchive(game.file("main/b.pk3"), {"maps/dm/b.bsp"});
    test::makeMapArchive(game.file("main/a.pk3"), {"maps/dm/a.bsp"});
    test::makeMapArchive(game.file("main/c.pk3"), {"maps/dm/c.bsp"});
    EXPECT_THAT(found(2), ElementsAre("dm/a", "dm/b", "dm/c"));
}

TEST_F(MapDiscoveryTest, ArchiveNamedLikeAnOptionIsListed) {
    // A leading dash could be taken for a tool option. The help map comes first because the names
    // differ at their second character, where '-' sorts before 'Z'.
    test::makeMapArchive(game.file("main/-Z.pk3"), {"maps/dm/dash.bsp"});
    test::makeMapArchive(game.file("main/--help.pk3"), {"maps/dm/help.bsp"});
    EXPECT_THAT(found(1), ElementsAre("dm/help", "dm/dash"));
}

// Each name also matches, read as a pattern, an archive beside it (or several).
TEST_F(MapDiscoveryTest, ArchivesNamedLikePatternsOpenExactlyThemselves) {
    // Neither pakmap nor pak is expected below, since both archives are skipped by name. Their
    // maps could only appear if *.pk3 or [p]ak.pk3 were expanded as a pattern.
    test::makeMapArchive(game.file("main/Pak0.pk3"), {"maps/dm/pakmap.bsp"});
    test::makeMapArchive(game.file("main/pak.pk3"), {"maps/dm/pak.bsp"});
    test::makeMapArchive(game.file("main/*.pk3"), {"maps/dm/star.bsp"});
    test::makeMapArchive(game.file("main/[p]ak.pk3"), {"maps/dm/bracket.bsp"});
    test::makeMapArchive(game.file("main/ab.pk3"), {"maps/dm/ab.bsp"});
    // Read as patterns, this name and a[b].pk3 both match ab.pk3, which would list dm/ab again in
    // place of their own maps.
    test::makeMapArchive(game.file("main/a?.pk3"), {"maps/dm/question.bsp"});
    test::makeMapArchive(game.file("main/a[b].pk3"), {"maps/dm/pair.bsp"});
    test::makeMapArchive(game.file("main/x]y[.pk3"), {"maps/dm/odd.bsp"});
    test::makeMapArchive(game.file("main/[[]].pk3"), {"maps/dm/nested.bsp"});
    // In name order, as every folder is listed.
    EXPECT_THAT(found(1), ElementsAre("dm/star", "dm/nested", "dm/bracket", "dm/question",
                                      "dm/pair", "dm/ab", "dm/odd"));
}

struct PatternCase {
    const char* name;
    const char* pattern;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class UnzipLiteralPattern : public ::testing::TestWithParam<PatternCase> {};

// An opening bracket, a star and a question mark are each wrapped in brackets. A closing bracket
// or a backslash stays as it is.
TEST_P(UnzipLiteralPattern, BracketsEveryWildcardCharacter) {
    EXPECT_EQ(unzipLiteralPattern(GetParam().name), GetParam().pattern);
}

// Traced for [*?].pk3: the opening bracket becomes [[], the star [*], the question mark [?], and
// the closing bracket is copied, giving [[][*][?]].pk3.
INSTANTIATE_TEST_SUITE_P(
    Names, UnzipLiteralPattern,
    ::testing::Values(PatternCase{"plain-map_1.pk3", "plain-map_1.pk3"},
                      PatternCase{"*.pk3", "[*].pk3"}, PatternCase{"a?.pk3", "a[?].pk3"},
                      PatternCase{"[p]ak.pk3", "[[]p]ak.pk3"}, PatternCase{"x]y.pk3", "x]y.pk3"},
                      PatternCase{"[*?].pk3", "[[][*][?]].pk3"},
                      PatternCase{"back\\slash.pk3", "back\\slash.pk3"}, PatternCase{"", ""}));

TEST_F(MapDiscoveryTest, BadArchivesAndFoldersAddNothing) {
    // Three things that carry the archive extension but hold no listing: plain text, an empty file
    // and a folder. The good archive beside them must still be read.
    test::writeFile(game.file("main/notazip.pk3"), "this is no archive\n");
    test::writeFile(game.file("main/empty.pk3"), "");
    std::filesystem::create_directory(game.file("main/folder.pk3"));
    test::makeMapArchive(game.file("main/good.pk3"), {"maps/dm/good.bsp"});
    // An unreadable mainta is a folder without entries.
    std::filesystem::create_directory(game.file("mainta"));
    // The archive has to be written before the permissions are taken away from its folder.
    test::makeMapArchive(game.file("mainta/hidden.pk3"), {"maps/dm/hidden.bsp"});
    ::chmod(game.file("mainta").c_str(), 0);
    // Root can read the folder whatever its mode bits say, so the expected result depends on who
    // runs the test.
    const bool rootReadsAnyway = ::access(game.file("mainta").c_str(), R_OK) == 0;
    const std::vector<std::string> maps = found(1);
    if (rootReadsAnyway) {
        EXPECT_THAT(maps, ElementsAre("dm/good", "dm/hidden"));
    } else {
        EXPECT_THAT(maps, ElementsAre("dm/good"));
    }
}

TEST_F(MapDiscoveryTest, MissingGameFolderListsTheBuiltInMaps) {
    controls.setText(outlet::gameFolder, game.file("nowhere"));
    EXPECT_EQ(discover(4), builtins(4));
}

TEST_F(MapDiscoveryTest, GameTypeWithoutRuleListsNothingAndKeepsTheStringForm) {
    test::makeMapArchive(game.file("main/custom.pk3"), {"maps/dm/a.bsp", "maps/obj/b_tow.bsp"});
    discover(1);
    const std::string before = controls.text(outlet::availableMapList);
    // Without this check the final comparison could pass on two empty strings.
    ASSERT_FALSE(before.empty());
    controls.setInteger(outlet::gameType, 6);  // outside the menu: tag 0
    maps->getMapsFromDisk();
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (0)");
    EXPECT_THAT(controls.rows(outlet::availableMaps), IsEmpty());
    // The rows and the title are cleared, but the string form still holds the maps of the earlier
    // scan for tag 1.
    EXPECT_EQ(controls.text(outlet::availableMapList), before);
}

TEST_F(MapDiscoveryTest, OwnCopyIsUsedAndLoggedWhenTheSystemToolIsMissing) {
    // With mainta present two folders are scanned, which is why the log line is expected twice.
    std::filesystem::create_directory(game.file("mainta"));
    test::makeMapArchive(game.file("main/custom.pk3"), {"maps/dm/mine.bsp"});
    editor({game.file("no/unzip"), "/usr/bin/unzip"});
    EXPECT_THAT(found(1), ElementsAre("dm/mine"));
    // The choice is made for each map folder.
    EXPECT_THAT(platform.logLines(), ElementsAre(missingToolLine, missingToolLine));
}

TEST_F(MapDiscoveryTest, WithoutAnyToolOnlyTheBuiltInMapsAreListed) {
    test::makeMapArchive(game.file("main/custom.pk3"), {"maps/dm/mine.bsp"});
    editor({game.file("no/unzip"), game.file("no/own-unzip")});
    EXPECT_EQ(discover(1), builtins(1));
    // Contains leaves open how often the line appears and what else is logged.
    EXPECT_THAT(platform.logLines(), Contains(missingToolLine));
}

TEST_F(MapDiscoveryTest, FailingOrBabblingToolAddsNothingUsable) {
    // The content does not matter, because the scripts below print their text without opening the
    // archive.
    test::writeFile(game.file("main/custom.pk3"), "x");
    // The map name goes to standard error and the exit status is 9, so nothing may be taken from
    // it.
    test::writeScript(game.file("fails"), "echo maps/dm/err.bsp >&2\nexit 9\n");
    // Prints one very long line of random bytes, more than a pipe usually holds, then a valid
    // entry, a bare folder name and a single slash. Only the valid entry may become a map.
    test::writeScript(game.file("babbles"),
                      "head -c 200000 /dev/urandom | tr -d '\\n'\n"
                      "printf '\\nmaps/dm/ok.bsp\\nmaps/dm\\n/\\n'\n");
    editor({game.file("fails"), ""});
    EXPECT_THAT(found(1), IsEmpty());
    editor({game.file("babbles"), ""});
    EXPECT_THAT(found(1), ElementsAre("dm/ok"));
}

TEST(ArchiveListerTest, ToolGetsTheArchiveAsAPathInItsFolderAndNoOtherDescriptors) {
    test::TempDir dir;
    // The script reports its first three arguments, their count, its working folder and whether
    // descriptor 57 reached it.
    test::writeScript(dir.file("tool"),
                      "echo \"args:$1 $2 $3 $#\"\n"
                      "echo \"cwd:$(pwd)\"\n"
                      "[ -e /proc/$$/fd/57 ] && echo leaked || echo closed\n");
    // A descriptor of this program that is not close-on-exec must still stay here.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // A descriptor made by dup2 does not carry the close-on-exec flag, so a child would inherit 57
    // unless the lister prevents it.
    ASSERT_EQ(::dup2(fd, 57), 57);
    ::close(fd);
    const auto output = listArchiveEntries(dir.file("tool"), dir.path(), "-x.pk3");
    ::close(57);
    ASSERT_TRUE(output.has_value());
    // The ./ prefix keeps -x.pk3 from being read as an option. The folder is compared in canonical
    // form because the temporary path may contain symbolic links.
    EXPECT_EQ(*output, "args:-Z -1 ./-x.pk3 3\ncwd:" +
                           std::filesystem::canonical(dir.path()).string() + "\nclosed\n");
}

// A path that does not exist and a file without execute permission must both come back as no
// value, not as an empty listing.
TEST(ArchiveListerTest, ToolThatCannotStartGivesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(listArchiveEntries(dir.file("missing"), dir.path(), "a.pk3").has_value());
    test::writeFile(dir.file("notexecutable"), "#!/bin/sh\necho hi\n");
    EXPECT_FALSE(listArchiveEntries(dir.file("notexecutable"), dir.path(), "a.pk3").has_value());
}

}  // namespace
}  // namespace corvane
