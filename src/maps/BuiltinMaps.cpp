/*
 * Keeps the built-in map names as constant tables and hands out views into them, chosen by
 * game-type tag. Nothing is copied: a returned span points into static storage, so it stays valid
 * as long as the program runs. The variant matters for tags 1-3 alone; the other tables are
 * returned whole for either one.
 */
#include "maps/BuiltinMaps.h"

#include <array>

namespace corvane {

namespace {

// Tags 1-3: the rotation is the first eleven, the available list all eighteen.
constexpr std::array<std::string_view, 18> deathmatchMaps{
    "obj/mp_palermo_obj",
    "obj/mp_montebattaglia_tow",
    "lib/mp_anzio_lib",
    "lib/mp_tunisia_lib",
    "obj/mp_castello_obj",
    "lib/mp_bizerteharbor_lib",
    "obj/mp_montecassino_tow",
    "obj/mp_bologna_obj",
    "obj/mp_kasserine_tow",
    "obj/mp_bizertefort_obj",
    "lib/mp_ship_lib",
    "dm/mohdm1",
    "dm/mohdm2",
    "dm/mohdm3",
    "dm/mohdm4",
    "dm/mohdm5",
    "dm/mohdm6",
    "dm/mohdm7",
};
// Counts the entries ahead of "dm/mohdm1", so the dm maps must stay last in the table, and a map
// inserted before them needs this number raised as well.
constexpr std::size_t deathmatchRotationLength = 11;

// The game lists its ship map under obj for objective matches.
constexpr std::array<std::string_view, 9> objectiveMaps{
    "obj/mp_bologna_obj",     "obj/mp_castello_obj", "obj/mp_palermo_obj",
    "obj/mp_bizertefort_obj", "obj/mp_ship_lib",     "obj/obj_team1",
    "obj/obj_team2",          "obj/obj_team3",       "obj/obj_team4",
};

constexpr std::array<std::string_view, 7> tugOfWarMaps{
    "obj/mp_montecassino_tow", "obj/mp_kasserine_tow", "obj/mp_montebattaglia_tow",
    "obj/mp_druckkammern_tow", "obj/mp_flughafen_tow", "obj/mp_ardennes_tow",
    "obj/mp_berlin_tow",
};

constexpr std::array<std::string_view, 4> liberationMaps{
    "lib/mp_anzio_lib",
    "lib/mp_bizerteharbor_lib",
    "lib/mp_tunisia_lib",
    "lib/mp_ship_lib",
};

}  // namespace

std::span<const std::string_view> builtinMaps(int gameTypeTag, BuiltinVariant variant) {
    switch (gameTypeTag) {
        case 1:
        case 2:
        case 3: {
            const std::span<const std::string_view> all(deathmatchMaps);
            return variant == BuiltinVariant::availableList ? all
                                                            : all.first(deathmatchRotationLength);
        }
        case 4:
            return objectiveMaps;
        case 5:
            return tugOfWarMaps;
        case 6:
            return liberationMaps;
        // Tag 0, which a position outside the menu yields, ends here, and callers then loop over
        // an empty span.
        default:
            return {};
    }
}

}  // namespace corvane
