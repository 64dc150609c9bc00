// Discovery over real archives in a temporary game folder, listed by the real unzip.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakePlatform.h"
#include "Gate.h"
#include "MapArchives.h"
#include "SynchronousMapDiscovery.h"
#include "TempDir.h"
#include "common/Text.h"
#include "maps/ArchiveLister.h"
#include "maps/BuiltinMaps.h"
#include "maps/GameTypes.h"
#include "maps/ListingCache.h"
#include "maps/MapsEditor.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* missingToolLine = "/usr/bin/unzip is not found, trying local unzip command!";

std::vector<std::string> builtins(int tag) {
    const auto maps = builtinMaps(tag, BuiltinVariant::availableList);
    return {maps.begin(), maps.end()};
}

// Positions of the game-type menu by tag.
int positionOf(int tag) {
    // Tags count from 1 and menu positions from 0, so tag 4 is position 3.
    return tag - 1;
}

// Runs discovery from a game folder on disk to the rows of the window. Listings are made on other
// threads and their results are posted to the platform, so a test must drain it to see them;
// settle does that. discover starts a search and returns the whole list, and found cuts off the
// built-in maps at its front after checking them. The cache file lives in a temporary folder of
// its own and outlasts an editor, which is how one test can go through several program starts.
class MapDiscoveryTest : public ::testing::Test {
  protected:
    MapDiscoveryTest() {
        std::filesystem::create_directory(game.file("main"));
        controls.setText(outlet::gameFolder, game.path());
    }

    // A new editor is a new start of the program: nothing of the last one but its file.
    MapsEditor& editor(ListingToolPaths tools = {"/usr/bin/unzip", ""}) {
        // Destroys the old editor first. Assigning the new one over it would build the new before
        // the old is gone, with both on the same controls and cache file.
        maps.reset();
        MapDiscoveryOptions options;
        options.tools = std::move(tools);
        options.cacheFile = cacheFile();
        // Wraps the real listing to count it and to let a test hold it up. It runs on discovery
        // threads, so beforeListing must be set before a discovery starts.
        options.lister = [this](const std::string& tool, const std::string& folder,
                                const std::string& archive) {
            ++spawns;
            if (beforeListing) beforeListing(archive);
            return listArchive(tool, folder, archive);
        };
        maps = std::make_unique<MapsEditor>(
            controls, platform, [this] { edited = true; }, std::move(options));
        maps->initMapArrays();
        return *maps;
    }

    std::string cacheFile() const { return cacheHome.file("corvane/map-archives"); }

    // Waits (running what discovery posts) until the maps are ready.
    void settle() {
        // ASSERT_TRUE leaves settle alone, not the test that called it, so after a timeout the
        // caller still reads what the window shows. The limit keeps a lost result from hanging the
        // run.
        ASSERT_TRUE(
            platform.drainUntil([this] { return maps->mapsReady(); }, std::chrono::seconds(20)));
    }

    // The maps the available table lists, as the window shows them.
    std::vector<std::string> available() const {
        std::vector<std::string> names;
        for (const auto& row : controls.rows(outlet::availableMaps)) names.push_back(row.at(0));
        return names;
    }

    std::vector<std::string> discover(int tag) {
        // An editor made beforehand, with other tools for instance, is kept; a second discover on
        // it is a new search and not a new start.
        if (!maps) editor();
        controls.setInteger(outlet::gameType, positionOf(tag));
        maps->getMapsFromDisk();
        settle();
        return available();
    }

    // The maps discovery adds after the built-in ones.
    std::vector<std::string> found(int tag) {
        const std::vector<std::string> all = discover(tag);
        const std::size_t skip = builtins(tag).size();
        EXPECT_GE(all.size(), skip);
        EXPECT_TRUE(
            std::equal(all.begin(), all.begin() + static_cast<long>(skip), builtins(tag).begin()));
        return {all.begin() + static_cast<long>(skip), all.end()};
    }

    test::TempDir game;
    test::TempDir cacheHome;
    test::FakePlatform platform;
    Controls controls;
    // Atomic because the lister adds to it from discovery threads while the test thread reads and
    // resets it.
    std::atomic<int> spawns{0};
    // Runs on the discovery's threads before each listing.
    std::function<void(const std::string& archive)> beforeListing;
    std::unique_ptr<MapsEditor> maps;
    bool edited = false;
};

TEST_F(MapDiscoveryTest, OpensOnlyTheCustomArchiveAndTakesItsObjectiveMap) {
    // Holds an objective map that fits the game type, so its absence from the list shows that
    // Pak0.pk3 was not opened.
    test::makeMapArchive(game.file("main/Pak0.pk3"), {"maps/obj/mp_fromthepak.bsp"});
    test::makeMapArchive(game.file("main/custom.pk3"),
                         {"maps/obj/mp_test.bsp", "maps/obj/mp_test.bsp.txt"});
    std::vector<std::string> expected = builtins(4);
    expected.push_back("obj/mp_test");
    EXPECT_EQ(discover(4), expected);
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
    // Folder, extension and archive suffix match in either letter case, but the name is cut out of
    // the entry as it stands: MAPS/ and .BSP go and DM/Arena stays.
    test::makeMapArchive(game.file("main/arena.PK3"), {"MAPS/DM/Arena.BSP"});
    EXPECT_THAT(found(1), ElementsAre("DM/Arena"));
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (19)");
}

TEST_F(MapDiscoveryTest, TugOfWarAndLiberationStemRules) {
    // Tug of war takes its maps from obj and tells them apart by a stem ending in _tow; liberation
    // wants _lib, so lib/mp_new is left out although its folder fits.
    test::makeMapArchive(game.file("main/new.pk3"),
                         {"maps/obj/mp_new_tow.bsp", "maps/obj/mp_new_obj.bsp",
                          "maps/lib/mp_new_lib.bsp", "maps/lib/mp_new.bsp"});
    EXPECT_THAT(found(5), ElementsAre("obj/mp_new_tow"));
    EXPECT_THAT(found(6), ElementsAre("lib/mp_new_lib"));
}

TEST_F(MapDiscoveryTest, MainThenMaintaAndDuplicatesKept) {
    std::filesystem::create_directory(game.file("mainta"));
    test::makeMapArchive(game.file("main/b.pk3"), {"maps/lib/mp_anzio_lib.bsp"});
    test::makeMapArchive(game.file("mainta/a.pk3"),
                         {"maps/lib/mp_anzio_lib.bsp", "maps/lib/mp_ta_lib.bsp"});
    EXPECT_THAT(found(6), ElementsAre("lib/mp_anzio_lib", "lib/mp_anzio_lib", "lib/mp_ta_lib"));
    const auto all = available();
    // Once built in and once from each archive: duplicates are not merged.
    EXPECT_EQ(std::count(all.begin(), all.end(), "lib/mp_anzio_lib"), 3);
}

TEST_F(MapDiscoveryTest, ArchivesAreOpenedInNameOrder) {
    // Written in another order than the names sort, so creation order cannot pass for name order.
    test::makeMapArchive(game.file("main/b.pk3"), {"maps/dm/b.bsp"});
    test::makeMapArchive(game.file("main/a.pk3"), {"maps/dm/a.bsp"});
    test::makeMapArchive(game.file("main/c.pk3"), {"maps/dm/c.bsp"});
    EXPECT_THAT(found(2), ElementsAre("dm/a", "dm/b", "dm/c"));
}

TEST_F(MapDiscoveryTest, ArchiveNamedLikeAnOptionIsListed) {
    // A bare -Z.pk3 or --help.pk3 would reach unzip as an option. The second dash sorts before Z,
    // so dm/help comes first.
    test::makeMapArchive(game.file("main/-Z.pk3"), {"maps/dm/dash.bsp"});
    test::makeMapArchive(game.file("main/--help.pk3"), {"maps/dm/help.bsp"});
    EXPECT_THAT(found(1), ElementsAre("dm/help", "dm/dash"));
}

// Each name also matches, read as a pattern, an archive beside it (or several).
TEST_F(MapDiscoveryTest, ArchivesNamedLikePatternsOpenExactlyThemselves) {
    test::makeMapArchive(game.file("main/Pak0.pk3"), {"maps/dm/pakmap.bsp"});
    // Passed over like Pak0.pk3, so dm/pak in the result could come from nothing but another
    // archive's name read as a pattern.
    test::makeMapArchive(game.file("main/pak.pk3"), {"maps/dm/pak.bsp"});
    test::makeMapArchive(game.file("main/*.pk3"), {"maps/dm/star.bsp"});
    test::makeMapArchive(game.file("main/[p]ak.pk3"), {"maps/dm/bracket.bsp"});
    test::makeMapArchive(game.file("main/ab.pk3"), {"maps/dm/ab.bsp"});
    test::makeMapArchive(game.file("main/a?.pk3"), {"maps/dm/question.bsp"});
    test::makeMapArchive(game.file("main/a[b].pk3"), {"maps/dm/pair.bsp"});
    test::makeMapArchive(game.file("main/x]y[.pk3"), {"maps/dm/odd.bsp"});
    // By byte value * comes before [ and [ before the small letters, and after an a the order is
    // ?, [, b.
    test::makeMapArchive(game.file("main/[[]].pk3"), {"maps/dm/nested.bsp"});
    // In name order, as every folder is listed.
    EXPECT_THAT(found(1), ElementsAre("dm/star", "dm/nested", "dm/bracket", "dm/question",
                                      "dm/pair", "dm/ab", "dm/odd"));
}

struct PatternCase {
    const char* name;
    const char* pattern;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PatternCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class UnzipLiteralPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(UnzipLiteralPattern, BracketsEveryWildcardCharacter) {
    EXPECT_EQ(unzipLiteralPattern(GetParam().name), GetParam().pattern);
}

// The wildcards *, ? and [ are each put into a bracket of their own, which matches that character
// alone. A ] needs nothing once no bracket is open: [p]ak.pk3 becomes [[]p]ak.pk3, where [[]
// stands for the opening bracket and p] is plain text.
INSTANTIATE_TEST_SUITE_P(
    Names, UnzipLiteralPattern,
    ::testing::Values(PatternCase{"plain-map_1.pk3", "plain-map_1.pk3"},
                      PatternCase{"*.pk3", "[*].pk3"}, PatternCase{"a?.pk3", "a[?].pk3"},
                      PatternCase{"[p]ak.pk3", "[[]p]ak.pk3"}, PatternCase{"x]y.pk3", "x]y.pk3"},
                      PatternCase{"[*?].pk3", "[[][*][?]].pk3"},
                      PatternCase{"back\\slash.pk3", "back\\slash.pk3"}, PatternCase{"", ""}));

TEST_F(MapDiscoveryTest, BadArchivesAndFoldersAddNothing) {
    // Three ways to fail beside one good archive: text that is no zip, a file of no bytes, and a
    // folder with the archive suffix. None may keep good.pk3 from being read.
    test::writeFile(game.file("main/notazip.pk3"), "this is no archive\n");
    test::writeFile(game.file("main/empty.pk3"), "");
    std::filesystem::create_directory(game.file("main/folder.pk3"));
    test::makeMapArchive(game.file("main/good.pk3"), {"maps/dm/good.bsp"});
    // An unreadable mainta is a folder without entries.
    std::filesystem::create_directory(game.file("mainta"));
    // Made before the folder loses its permissions; afterwards an ordinary user could not write
    // into it.
    test::makeMapArchive(game.file("mainta/hidden.pk3"), {"maps/dm/hidden.bsp"});
    ::chmod(game.file("mainta").c_str(), 0);
    // Root passes permission checks even with mode 0, so the expected list depends on who runs the
    // test.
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
    ASSERT_FALSE(before.empty());
    controls.setInteger(outlet::gameType, 6);  // outside the menu: tag 0
    maps->getMapsFromDisk();
    settle();
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (0)");
    EXPECT_THAT(controls.rows(outlet::availableMaps), IsEmpty());
    EXPECT_EQ(controls.text(outlet::availableMapList), before);
}

TEST_F(MapDiscoveryTest, OwnCopyIsUsedAndLoggedWhenTheSystemToolIsMissing) {
    // Holds no archive, yet the missing tool is logged for it too.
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
    EXPECT_THAT(platform.logLines(), Contains(missingToolLine));
}

TEST_F(MapDiscoveryTest, FailingOrBabblingToolAddsNothingUsable) {
    test::writeFile(game.file("main/custom.pk3"), "x");
    // Prints a fitting name to the error output and then fails, so dm/err must not turn up.
    test::writeScript(game.file("fails"), "echo maps/dm/err.bsp >&2\nexit 9\n");
    // One line of nearly 200000 random bytes is more than a Linux pipe holds by default, so a
    // reader that waited for the tool to end first would wait for good. Then come a good entry and
    // two, maps/dm and /, too short to hold a map name.
    test::writeScript(game.file("babbles"),
                      "head -c 200000 /dev/urandom | tr -d '\\n'\n"
                      "printf '\\nmaps/dm/ok.bsp\\nmaps/dm\\n/\\n'\n");
    editor({game.file("fails"), ""});
    EXPECT_THAT(found(1), IsEmpty());
    // The same unchanged archive as before; dm/ok turns up because the failed listing was not
    // kept.
    editor({game.file("babbles"), ""});
    EXPECT_THAT(found(1), ElementsAre("dm/ok"));
}

// A game folder with a bit of everything discovery meets, in both map folders.
void fillVariedGameFolder(const test::TempDir& game) {
    std::filesystem::create_directory(game.file("mainta"));
    test::makeMapArchive(game.file("main/Pak0.pk3"), {"maps/dm/inpak.bsp"});
    // Fitting entries stand among others that must be told apart: a map one folder deeper, one
    // outside maps, a text file, and lib/mp_four without the _lib stem.
    test::makeMapArchive(
        game.file("main/mixed.pk3"),
        {"maps/dm/mohdm1.bsp", "maps/obj/mp_one_obj.bsp", "maps/obj/mp_two_tow.bsp",
         "maps/lib/mp_three_lib.bsp", "maps/lib/mp_four.bsp", "maps/dm/extra/deep.bsp",
         "textures/dm/not.bsp", "maps/dm/readme.txt"});
    test::makeMapArchive(game.file("main/UPPER.PK3"),
                         {"MAPS/DM/Arena.BSP", "Maps/Obj/Big_TOW.Bsp"});
    test::makeMapArchive(game.file("main/[a]*.pk3"), {"maps/obj/mp_pattern_obj.bsp"});
    test::makeMapArchive(game.file("main/-Z.pk3"), {"maps/lib/mp_dash_lib.bsp"});
    test::writeFile(game.file("main/broken.pk3"), "no archive");
    std::filesystem::create_directory(game.file("main/folder.pk3"));
    test::makeMapArchive(
        game.file("mainta/ta.pk3"),
        {"maps/obj/mp_ta_tow.bsp", "maps/dm/mohdm1.bsp", "maps/lib/mp_ta_lib.bsp"});
    test::makeMapArchive(game.file("mainta/a.pk3"), {"maps/dm/first_in_ta.bsp"});
}

// Every game type, before anything is kept and then from what was kept: the list is the
// one the synchronous discovery made, in its order, and so are the log lines.
TEST_F(MapDiscoveryTest, ResultIsThatOfTheSynchronousDiscoveryColdAndWarm) {
    fillVariedGameFolder(game);
    const ListingToolPaths tools{"/usr/bin/unzip", ""};
    for (const bool warm : {false, true}) {
        for (int position = 0; position <= 6; ++position) {
            SCOPED_TRACE("position " + std::to_string(position) + (warm ? ", warm" : ", cold"));
            // Each cold round starts without a file, since the round before may have written one.
            // The warm rounds then use what the cold ones left.
            if (!warm) std::filesystem::remove(cacheFile());
            editor(tools);
            controls.setInteger(outlet::gameType, position);
            maps->getMapsFromDisk();
            settle();
            test::FakePlatform reference;
            const std::vector<std::string> expected =
                test::synchronousMapsFromDisk(game.path(), gameTypeTag(position), tools, reference);
            EXPECT_EQ(available(), expected);
            EXPECT_EQ(controls.title(outlet::availableMaps),
                      "Available maps (" + std::to_string(expected.size()) + ")");
            // For an empty list the string form keeps its older value, so there is nothing to
            // compare.
            if (!expected.empty()) {
                EXPECT_EQ(controls.text(outlet::availableMapList), join(expected, " "));
            }
            EXPECT_EQ(platform.logLines(), reference.logLines());
        }
    }
    // The own copy, logged for each folder, gives the same too.
    const ListingToolPaths ownCopy{game.file("no/unzip"), "/usr/bin/unzip"};
    // The cache is warm here, yet the missing tool must be logged as if the archives were listed.
    editor(ownCopy);
    platform.clearRecords();
    test::FakePlatform reference;
    EXPECT_EQ(discover(4), test::synchronousMapsFromDisk(game.path(), 4, ownCopy, reference));
    EXPECT_EQ(platform.logLines(), reference.logLines());
}

TEST_F(MapDiscoveryTest, UnchangedArchivesAreNotListedAgainAtTheNextStart) {
    fillVariedGameFolder(game);
    // Seven listings: mixed, UPPER, [a]*, -Z and broken in main, ta and a in mainta.
    const std::vector<std::string> first = found(4);
    // The regular files that are custom archives: Pak0 and the folder are never listed.
    EXPECT_EQ(spawns.load(), 7);
    ASSERT_TRUE(std::filesystem::exists(cacheFile()));
    EXPECT_EQ(std::filesystem::status(cacheFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    spawns = 0;
    // A new editor holds nothing in memory, so what is not listed again must come from the file.
    editor();
    EXPECT_EQ(found(4), first);
    // broken.pk3 made the tool fail: only a whole listing is kept.
    EXPECT_EQ(spawns.load(), 1);
    spawns = 0;
    // Another game type from the same listings.
    EXPECT_THAT(found(6), ElementsAre("lib/mp_dash_lib", "lib/mp_three_lib", "lib/mp_ta_lib"));
    EXPECT_EQ(spawns.load(), 1);
}

struct ArchiveChange {
    const char* what;
    // Replaces the archive at path by one listing other maps, changing only what it says.
    void (*apply)(const std::string& path, const test::TempDir& scratch);
};

void PrintTo(const ArchiveChange& c, std::ostream* os) {
    *os << c.what;
}

// One nanosecond must count as a change, so the time is read as a timespec and not through a
// coarser clock.
timespec modificationTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

void setModificationTime(const std::string& path, timespec when) {
    // Access time first, then modification time, as utimensat expects; both get the same value.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes new bytes into the same file: its inode stays.
void overwrite(const std::string& path, const std::string& bytes) {
    // trunc empties the existing file in place; writing a new file and renaming it would change
    // the inode. The write moves the modification time, so a caller that needs the old one must
    // set it afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ChangedArchiveTest : public MapDiscoveryTest,
                           public ::testing::WithParamInterface<ArchiveChange> {};

TEST_P(ChangedArchiveTest, IsListedAgain) {
    const std::string path = game.file("main/custom.pk3");
    test::makeMapArchive(path, {"maps/dm/aaaa.bsp"});
    EXPECT_THAT(found(1), ElementsAre("dm/aaaa"));
    const ArchiveStamp before = *archiveStamp(path);
    test::TempDir scratch;
    GetParam().apply(path, scratch);
    const ArchiveStamp after = *archiveStamp(path);
    // If the stamp had not changed, the rest would prove nothing about noticing a change.
    ASSERT_NE(after, before);
    spawns = 0;
    editor();
    // The size case needs a longer map name to make a bigger archive; the other two use bbbb, as
    // long as the aaaa before it.
    EXPECT_THAT(found(1),
                ElementsAre(std::string(GetParam().what) == "size" ? "dm/bbbbbb" : "dm/bbbb"));
    EXPECT_EQ(spawns.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ChangedArchiveTest,
    ::testing::Values(
        // Same inode and size, one nanosecond later.
        ArchiveChange{"modification time",
                      [](const std::string& path, const test::TempDir& scratch) {
                          test::makeMapArchive(scratch.file("b.pk3"), {"maps/dm/bbbb.bsp"});
                          timespec when = modificationTime(path);
                          const std::string bytes = contents(scratch.file("b.pk3"));
                          // Names of equal length give archives of equal size. Checked here, so
                          // that size cannot be what gives the change away.
                          ASSERT_EQ(bytes.size(), contents(path).size());
                          overwrite(path, bytes);
                          // tv_nsec must stay below one thousand million, so 999999999 wraps to 0;
                          // the time then goes back, but it still differs.
                          when.tv_nsec = (when.tv_nsec + 1) % 1'000'000'000;
                          setModificationTime(path, when);
                      }},
        // Same inode and modification time, other size.
        ArchiveChange{"size",
                      [](const std::string& path, const test::TempDir& scratch) {
                          test::makeMapArchive(scratch.file("b.pk3"), {"maps/dm/bbbbbb.bsp"});
                          const timespec when = modificationTime(path);
                          overwrite(path, contents(scratch.file("b.pk3")));
                          setModificationTime(path, when);
                      }},
        // Same size and modification time, another file put in its place.
        ArchiveChange{"inode", [](const std::string& path, const test::TempDir&) {
                          // Written next to the old file while that still exists, so the two
                          // cannot share an inode, and the rename then puts the new inode under
                          // the old name.
                          const std::string next = path + ".new";
                          test::makeMapArchive(next, {"maps/dm/bbbb.bsp"});
                          ASSERT_EQ(contents(next).size(), contents(path).size());
                          setModificationTime(next, modificationTime(path));
                          std::filesystem::rename(next, path);
                      }}));

struct CacheDamage {
    const char* what;
    void (*apply)(const std::string& path);
};

void PrintTo(const CacheDamage& c, std::ostream* os) {
    *os << c.what;
}

class DamagedCacheTest : public MapDiscoveryTest,
                         public ::testing::WithParamInterface<CacheDamage> {};

TEST_P(DamagedCacheTest, IsIgnoredAndWrittenAgain) {
    test::makeMapArchive(game.file("main/one.pk3"), {"maps/obj/mp_one_obj.bsp"});
    test::makeMapArchive(game.file("main/two.pk3"), {"maps/obj/mp_two_obj.bsp"});
    EXPECT_THAT(found(4), ElementsAre("obj/mp_one_obj", "obj/mp_two_obj"));
    GetParam().apply(cacheFile());
    spawns = 0;
    editor();
    EXPECT_THAT(found(4), ElementsAre("obj/mp_one_obj", "obj/mp_two_obj"));
    // Both archives, even where the damage touches one record: a file that does not hold together
    // is dropped whole.
    EXPECT_EQ(spawns.load(), 2);
    // What is written in its place serves the next start.
    spawns = 0;
    editor();
    EXPECT_THAT(found(4), ElementsAre("obj/mp_one_obj", "obj/mp_two_obj"));
    EXPECT_EQ(spawns.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCacheTest,
    ::testing::Values(CacheDamage{"cut short",
                                  [](const std::string& path) {
                                      const std::string text = contents(path);
                                      overwrite(path, text.substr(0, text.size() / 2));
                                  }},
                      // A map name changed in place would otherwise be offered.
                      CacheDamage{"one byte changed",
                                  [](const std::string& path) {
                                      std::string text = contents(path);
                                      const std::size_t at = text.find("mp_one_obj");
                                      ASSERT_NE(at, std::string::npos);
                                      // mp_one_obj becomes mp_xne_obj: same length and still a
                                      // fitting map name, so no count or length gives the change
                                      // away.
                                      text[at + 3] = 'x';
                                      overwrite(path, text);
                                  }},
                      CacheDamage{"a count too big",
                                  [](const std::string& path) {
                                      std::string text = contents(path);
                                      const std::size_t at = text.find(" 1 ");
                                      ASSERT_NE(at, std::string::npos);
                                      // Twenty nines are beyond a 64-bit integer, so reading the
                                      // count must fail rather than wrap to some usable number.
                                      text.replace(at, 3, " 99999999999999999999 ");
                                      overwrite(path, text);
                                  }},
                      CacheDamage{"garbage",
                                  [](const std::string& path) {
                                      // The literal is split because \x7f followed by E would be
                                      // read as one longer hex escape.
                                      overwrite(path,
                                                "\x7f"
                                                "ELF\0\1\2");
                                  }},
                      CacheDamage{"empty", [](const std::string& path) { overwrite(path, ""); }}));

TEST(ListingCacheTest, RoundTripsAnyPathAndKeepsToItsBounds) {
    // A path with a line feed and a number between blanks, a negative time and an entry with a
    // space would break a format that simply split at blanks or lines. The second record has no
    // entries and must come back as known and empty. The third is one entry over the limit and is
    // left out.
    std::vector<std::pair<std::string, CachedListing>> records{
        {"/game/main/odd\nname 7 .pk3", {{42, 1000, -5}, {"maps/dm/a.bsp", "MAPS/DM/B b.BSP"}}},
        {"/game/main/none.pk3", {{43, 0, 1'700'000'000'123'456'789}, {}}},
        {"/game/main/too many.pk3",
         {{44, 1, 2}, std::vector<std::string>(maximumCachedEntries + 1, "maps/dm/x.bsp")}}};
    const auto decoded = decodeListingCache(encodeListingCache(records));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ(decoded->at(records[0].first).stamp, records[0].second.stamp);
    EXPECT_EQ(decoded->at(records[0].first).entries, records[0].second.entries);
    EXPECT_EQ(decoded->at(records[1].first).stamp, records[1].second.stamp);
    EXPECT_FALSE(decoded->contains(records[2].first));

    // More than the file may hold: those that fit, and the file stays whole.
    std::vector<std::pair<std::string, CachedListing>> many;
    for (int i = 0; i < 100000; ++i) {
        many.push_back({"/game/main/archive" + std::to_string(i) + ".pk3",
                        {{1, 2, 3}, {"maps/dm/map_with_a_longish_name.bsp"}}});
    }
    const std::string text = encodeListingCache(many);
    EXPECT_LE(text.size(), maximumCacheFileBytes);
    const auto bounded = decodeListingCache(text);
    ASSERT_TRUE(bounded.has_value());
    EXPECT_GT(bounded->size(), 1000u);
    EXPECT_LT(bounded->size(), many.size());
    // The first record given is among those kept and the text still decodes, so the bound leaves
    // out whole records rather than cutting the text.
    EXPECT_TRUE(bounded->contains(many.front().first));
}

// The game type changes while discovery lists: the newer request wins, its waiter sees
// its maps, and the listings already made are not made again.
TEST_F(MapDiscoveryTest, GameTypeChangeDuringDiscoveryGivesTheNewTypesMaps) {
    test::makeMapArchive(game.file("main/a.pk3"), {"maps/dm/a_dm.bsp", "maps/obj/a_obj.bsp"});
    test::makeMapArchive(game.file("main/b.pk3"), {"maps/dm/b_dm.bsp", "maps/obj/b_obj.bsp"});
    test::makeMapArchive(game.file("main/c.pk3"), {"maps/dm/c_dm.bsp", "maps/obj/c_obj.bsp"});
    // Holds the listing of a.pk3 so that the second request certainly arrives while the first is
    // under way.
    test::Gate gate;
    beforeListing = [&gate](const std::string& archive) {
        if (archive == "a.pk3") gate.pass();
    };
    editor();
    controls.setInteger(outlet::gameType, positionOf(1));
    maps->getMapsFromDisk();
    ASSERT_TRUE(gate.reached());
    EXPECT_FALSE(maps->mapsReady());
    EXPECT_EQ(controls.title(outlet::availableMaps), "Looking for maps...");
    EXPECT_THAT(available(), IsEmpty());
    std::vector<std::vector<std::string>> seenByWaiter;
    // false means the work was kept for later; true, as at the end, means the maps are ready and
    // the caller goes on itself, as the callback is not run.
    EXPECT_FALSE(maps->deferUntilMapsReady([&] { seenByWaiter.push_back(available()); }));

    controls.setInteger(outlet::gameType, positionOf(4));
    // Comes before the gate opens, so the first request cannot finish ahead of it.
    maps->selectGameType();
    gate.open();
    settle();
    std::vector<std::string> expected = builtins(4);
    for (const char* map : {"obj/a_obj", "obj/b_obj", "obj/c_obj"}) expected.push_back(map);
    EXPECT_EQ(available(), expected);
    ASSERT_EQ(seenByWaiter.size(), 1u);
    EXPECT_EQ(seenByWaiter[0], expected);
    // Whatever else is still posted brings no older list.
    platform.drain();
    EXPECT_EQ(available(), expected);
    // One listing for each archive; the second request picks its maps from the same entries.
    EXPECT_EQ(spawns.load(), 3);
    EXPECT_TRUE(maps->deferUntilMapsReady([] { FAIL() << "kept though the maps are ready"; }));
}

// A game folder that is found not ready ends a discovery with an empty list.
TEST_F(MapDiscoveryTest, EmptyingTheListEndsTheDiscoveryUnderWay) {
    test::makeMapArchive(game.file("main/a.pk3"), {"maps/dm/a_dm.bsp"});
    test::Gate gate;
    beforeListing = [&gate](const std::string&) { gate.pass(); };
    editor();
    controls.setInteger(outlet::gameType, positionOf(1));
    maps->getMapsFromDisk();
    ASSERT_TRUE(gate.reached());
    bool waited = false;
    EXPECT_FALSE(maps->deferUntilMapsReady([&] { waited = true; }));
    // Runs the waiter within the call: nothing is drained before waited is checked, and the gate
    // is still closed.
    maps->emptyAvailableMaps();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(maps->mapsReady());
    gate.open();
    // The condition is never true, so this drains for the whole 300 milliseconds and gives a late
    // result time to arrive.
    platform.drainUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_THAT(available(), IsEmpty());
    EXPECT_EQ(controls.title(outlet::availableMaps), "Available maps (0)");
}

TEST(ArchiveListerTest, ToolGetsTheArchiveAsAPathInItsFolderAndNoOtherDescriptors) {
    test::TempDir dir;
    // Reports its three arguments, its working folder and whether descriptor 57 came along. $$ is
    // the shell's own process id, so the test looks into the tool's own descriptors.
    test::writeScript(dir.file("tool"),
                      "echo \"args:$1 $2 $3 $#\"\n"
                      "echo \"cwd:$(pwd)\"\n"
                      "[ -e /proc/$$/fd/57 ] && echo leaked || echo closed\n");
    // A descriptor of this program that is not close-on-exec must still stay here.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // dup2 leaves close-on-exec off on the new descriptor, so a started program would inherit 57
    // unless it is closed on the way.
    ASSERT_EQ(::dup2(fd, 57), 57);
    ::close(fd);
    const auto output = listArchiveEntries(dir.file("tool"), dir.path(), "-x.pk3");
    ::close(57);
    ASSERT_TRUE(output.has_value());
    // The ./ keeps a name that starts with a dash from being read as an option. The folder is made
    // canonical because pwd may print it with links resolved.
    EXPECT_EQ(*output, "args:-Z -1 ./-x.pk3 3\ncwd:" +
                           std::filesystem::canonical(dir.path()).string() + "\nclosed\n");
}

TEST(ArchiveListerTest, ToolThatCannotStartGivesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(listArchiveEntries(dir.file("missing"), dir.path(), "a.pk3").has_value());
    // The content would run as a script; the missing execute permission is what stops it.
    test::writeFile(dir.file("notexecutable"), "#!/bin/sh\necho hi\n");
    EXPECT_FALSE(listArchiveEntries(dir.file("notexecutable"), dir.path(), "a.pk3").has_value());
}

}  // namespace
}  // namespace corvane
