// Reads the server's answer to "status" back out of the console text: the current map and
// the player table, highest score first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/PlayerRow.h"

namespace corvane {

struct StatusAnswer {
    std::string map;  // what follows "map: " on the last map line
    // The listing under it, sorted; empty when it is cut off or interrupted.
    std::optional<std::vector<PlayerRow>> players;
};

struct StatusReading {
    // A "Server is not running." line came after the last map line (or there is none).
    bool notRunningSeen = false;
    std::optional<StatusAnswer> answer;  // empty without a map line
};

StatusReading readStatus(std::string_view console);

// The answer alone: the map line and, when complete, its listing.
std::optional<StatusAnswer> parseStatus(std::string_view console);

// One listing line as a row (row rule and address rule).
PlayerRow playerRowFromLine(std::string_view line);

// Puts a row into a table sorted by score: before the first row whose score is lower or
// equal, so among equal scores the later listing line comes first.
void insertByScore(std::vector<PlayerRow>& table, PlayerRow row);

}  // namespace corvane
