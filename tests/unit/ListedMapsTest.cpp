/*
 * Checks how the text printed by an archive listing becomes the maps offered for one game type,
 * which archives count as custom, and what the built-in tables hold. The first part is
 * table-driven: each case hands a listing and a tag to one call and compares the whole result, so
 * order and repeats count as well as content. The archive and built-in checks stand alone and
 * share no state with it.
 */
#include "maps/ListedMaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "maps/BuiltinMaps.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ListingCase {
    // Becomes the last part of the test's name, so it has to be unique and made of characters
    // GoogleTest accepts there, with no spaces or dashes.
    const char* name;
    // A std::string, not a char pointer, because one listing contains NUL bytes.
    std::string output;
    int tag;
    // Expected names without the leading "maps/" and the ".bsp" ending, in the order of the
    // listing.
    std::vector<std::string> maps;
};

class ListedMapsTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListedMapsTest, AcceptsTheEntriesOfTheGameTypesRule) {
    EXPECT_EQ(listedMaps(GetParam().output, GetParam().tag), GetParam().maps);
}

// The tag picks the rule: 1 and 3 take dm entries, 4 takes obj, 5 also wants a stem ending in
// "_tow" and 6 one in "_lib", while 0 and 7 match nothing. Folder, stem and extension match in any
// case, yet the result keeps the listing's spelling. The garbage case passes its length, 22,
// because a plain literal would stop at the first NUL; that count ends the text right after
// ".bsp".
INSTANTIATE_TEST_SUITE_P(
    Rules, ListedMapsTest,
    ::testing::Values(
        ListingCase{"ObjectiveTakesObjOnly",
                    "maps/obj/mp_test.bsp\nmaps/obj/mp_test.bsp.txt\nmaps/dm/arena.bsp\n",
                    4,
                    {"obj/mp_test"}},
        ListingCase{"CaseOfTheNameIsKept", "MAPS/DM/Arena.BSP\n", 1, {"DM/Arena"}},
        ListingCase{"TeamAndRoundShareTheDmRule", "maps/dm/a.bsp\nmaps/obj/b.bsp\n", 3, {"dm/a"}},
        ListingCase{"TugOfWarNeedsTheTowStem",
                    "maps/obj/mp_new_tow.bsp\nmaps/obj/mp_new_obj.bsp\n",
                    5,
                    {"obj/mp_new_tow"}},
        ListingCase{"TugOfWarStemInUpperCase", "maps/OBJ/Mp_New_TOW.bsp", 5, {"OBJ/Mp_New_TOW"}},
        ListingCase{"LiberationNeedsTheLibStem",
                    "maps/lib/mp_new_lib.bsp\nmaps/lib/mp_x.bsp\n",
                    6,
                    {"lib/mp_new_lib"}},
        ListingCase{"NoRuleNoMaps", "maps/dm/a.bsp\nmaps/obj/b_tow.bsp\n", 7, {}},
        ListingCase{"TagZeroNoMaps", "maps/dm/a.bsp\n", 0, {}},
        ListingCase{"OnlyUnderMaps", "textures/dm/a.bsp\ndm/a.bsp\nmaps/a.bsp\n", 1, {}},
        ListingCase{
            "DeeperEntriesAreSkipped", "maps/dm/extra/arena.bsp\nmaps/dm/b.bsp\n", 1, {"dm/b"}},
        ListingCase{"OrderAndDuplicatesKept",
                    "maps/dm/b.bsp\nmaps/dm/a.bsp\nmaps/dm/b.bsp",
                    1,
                    {"dm/b", "dm/a", "dm/b"}},
        ListingCase{"WhiteSpaceInANameIsSkipped",
                    "maps/dm/two words.bsp\nmaps/dm/tab\there.bsp\nmaps/dm/ok.bsp\n",
                    1,
                    {"dm/ok"}},
        ListingCase{
            "CommandBreakersAreSkipped",
            "maps/dm/a;quit.bsp\nmaps/dm/say\"x.bsp\nmaps/d\x01m/c.bsp\nmaps/dm/d\x7f.bsp\n",
            1,
            {}},
        // "dm/*x" would open a comment in the unquoted map change.
        ListingCase{"CommentMarksAreSkipped", "maps/dm/*x.bsp\nmaps/dm/a*.bsp\n", 1, {"dm/a*"}},
        ListingCase{
            "AnEmptyStemIsNoMap", "maps/dm/.bsp\nmaps/dm/.BSP\nmaps/dm/x.bsp\n", 1, {"dm/x"}},
        ListingCase{"CarriageReturnEndsNoMap", "maps/dm/a.bsp\r\n", 1, {}},
        ListingCase{"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0maps/\n/\n.bsp\n\n", 22), 1, {}},
        ListingCase{"EmptyOutput", "", 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that the listing tool would read as patterns are escaped for it, so they count too.
TEST(CustomMapArchiveTest, TakesPk3ArchivesThatAreNotPaks) {
    // Only a leading "pak" rules a name out, so "mypak.pk3" counts. The extension matches in any
    // case.
    for (const char* name : {"custom.pk3", "Custom.PK3", "-dash.pk3", "mypak.pk3", "a b.pk3",
                             "*.pk3", "a?.pk3", "[ab].pk3", "x].pk3"}) {
        EXPECT_TRUE(isCustomMapArchive(name)) << name;
    }
    // The prefix is compared without regard to case, and ".pk3" must be the very end, which drops
    // "custom.pk3.bak".
    for (const char* name : {"Pak0.pk3", "pak5.pk3", "PAKx.pk3", "custom.zip", "custom.pk3.bak",
                             "pak[1].pk3", ".pk"}) {
        EXPECT_FALSE(isCustomMapArchive(name)) << name;
    }
}

TEST(BuiltinMapsTest, DeathmatchAvailableListAddsTheSevenDmMapsToTheRotation) {
    const auto rotation = builtinMaps(2, BuiltinVariant::rotation);
    const auto available = builtinMaps(2, BuiltinVariant::availableList);
    // The sizes are asserted first because the comparison and the indexing below read available
    // without a bounds check.
    ASSERT_EQ(rotation.size(), 11u);
    ASSERT_EQ(available.size(), 18u);
    // The available list starts with the rotation in the same order, so the added maps take
    // indexes 11 to 17.
    EXPECT_TRUE(std::equal(rotation.begin(), rotation.end(), available.begin()));
    EXPECT_EQ(available[11], "dm/mohdm1");
    EXPECT_EQ(available[17], "dm/mohdm7");
    for (const auto map : rotation) EXPECT_FALSE(map.starts_with("dm/")) << map;
}

TEST(BuiltinMapsTest, EachTagHasItsTable) {
    EXPECT_EQ(builtinMaps(4, BuiltinVariant::availableList).size(), 9u);
    EXPECT_EQ(builtinMaps(4, BuiltinVariant::rotation)[4], "obj/mp_ship_lib");
    // ElementsAre compares the order too, so reordering the table fails here.
    EXPECT_THAT(builtinMaps(6, BuiltinVariant::rotation),
                ElementsAre("lib/mp_anzio_lib", "lib/mp_bizerteharbor_lib", "lib/mp_tunisia_lib",
                            "lib/mp_ship_lib"));
    EXPECT_EQ(builtinMaps(5, BuiltinVariant::rotation).size(), 7u);
    // A tag without a table gives an empty list, not an error.
    EXPECT_THAT(builtinMaps(0, BuiltinVariant::availableList), IsEmpty());
    EXPECT_THAT(builtinMaps(7, BuiltinVariant::rotation), IsEmpty());
}

}  // namespace
}  // namespace corvane
