// The auto-kick pass: every player whose address stands in the ban list string is kicked,
// once per matching entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/PlayerRow.h"

namespace corvane {

inline constexpr const char* kAutoKickedMarker = "--- AUTOKICKED!";

struct AutoKickAction {
    std::size_t row;           // index in the table the pass ran over
    std::string statusText;    // blue status line
    std::string announcement;  // sent first
    std::string command;       // sent second
};

// The actions in the order to carry them out: rows in table order, entries in list order.
// Each kicked row's name becomes the marker in table, so a second match names the marker.
// Empty entries (an empty list, doubled spaces) match nobody.
std::vector<AutoKickAction> planAutoKick(std::vector<PlayerRow>& table,
                                         std::string_view bannedListString);

}  // namespace corvane
