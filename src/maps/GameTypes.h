// The entries of the game-type menu. Documents store an entry's position; the server and
// the map rules use its tag.
#pragma once

#include <array>
#include <string_view>

namespace corvane {

struct GameTypeEntry {
    std::string_view title;
    int tag;
};

inline constexpr std::array<GameTypeEntry, 6> gameTypes{{
    {"Free-For-All", 1},
    {"Team Match", 2},
    {"Round-Based Match", 3},
    {"Objective Match", 4},
    {"Tug of War", 5},
    {"Liberation", 6},
}};

// The tag of the entry at a menu position; 0 (no maps, no rules) outside the menu.
constexpr int gameTypeTag(int position) {
    return position >= 0 && position < static_cast<int>(gameTypes.size())
               ? gameTypes[static_cast<std::size_t>(position)].tag
               : 0;
}

}  // namespace corvane
