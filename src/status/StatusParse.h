// Reads the server's answer to "status": the current map and the player listing, highest
// score first. The answer itself is found by StatusRecogniser as the output arrives.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/PlayerRow.h"
#include "status/StatusListing.h"

namespace corvane {

struct StatusAnswer {
    std::string map;  // what follows "map: " on the answer's map line, up to any ": "
    // The listing under it, sorted; empty while it is not whole, or when it was broken.
    std::optional<StatusListing> players;
};

struct StatusReading {
    // A "Server is not running." line came before any answer.
    bool notRunningSeen = false;
    // Empty until a map line with its headings (or its empty line) came.
    std::optional<StatusAnswer> answer;
};

// The first answer in the output that followed a "status" line (console begins at a line).
StatusReading readStatus(std::string_view console);

// The answer alone: the map line and, when complete, its listing.
std::optional<StatusAnswer> parseStatus(std::string_view console);

// A whole listing as sorted rows: lines are those between the map line and the empty line,
// headings first, all lying inside text (which is copied).
StatusListing listingFromLines(std::string_view text, std::span<const std::string_view> lines);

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
