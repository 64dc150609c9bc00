// Reads the server's answer to "status" back out of the console text: the current map and
// the player listing, highest score first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/PlayerRow.h"
#include "server/StatusListing.h"

namespace corvane {

struct StatusAnswer {
    std::string map;  // what follows "map: " on the last map line
    // The listing under it, sorted; empty when it is cut off or interrupted.
    std::optional<StatusListing> players;
};

struct StatusReading {
    // A "Server is not running." line came after the last map line (or there is none).
    bool notRunningSeen = false;
    std::optional<StatusAnswer> answer;  // empty without a map line
};

StatusReading readStatus(std::string_view console);

// The answer alone: the map line and, when complete, its listing.
std::optional<StatusAnswer> parseStatus(std::string_view console);

// Where the columns of one listing line lie in it (row rule and address rule), written into
// places. A column the line is too short for is empty. Answers the address when it is a text
// of its own, the line holding none: "IP Error" without a colon, "0.0.0.0" without a space
// before the colon; then the address's place is left as it was.
std::string_view placeColumns(std::string_view line, StatusListing::Places& places);

// One listing line as a row.
PlayerRow playerRowFromLine(std::string_view line);

// Puts a row into a table sorted by score: before the first row whose score is lower or
// equal, so among equal scores the later listing line comes first.
void insertByScore(std::vector<PlayerRow>& table, PlayerRow row);

}  // namespace corvane
