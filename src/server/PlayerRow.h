// One row of the player table, cut from a line of the server's status listing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct PlayerRow {
    enum Column : std::size_t { num = 0, ping = 1, score = 2, name = 3, address = 4 };

    std::array<std::string, 5> columns;

    const std::string& operator[](Column c) const { return columns[c]; }
    std::string& operator[](Column c) { return columns[c]; }
    bool isBot() const { return columns[ping] == "bot"; }
    int scoreValue() const;

    bool operator==(const PlayerRow&) const = default;
};

// The player list's columns in the order the window shows them, each a PlayerRow column.
inline constexpr std::array<PlayerRow::Column, 5> playerTableColumns{
    PlayerRow::num, PlayerRow::name, PlayerRow::score, PlayerRow::ping, PlayerRow::address};

// The rows of the player list, their cells in the order of playerTableColumns.
std::vector<std::vector<std::string>> playerTableRows(const std::vector<PlayerRow>& table);

// One cell of the table: the column identifier is the PlayerRow column index; nothing
// outside the table.
std::optional<std::string> playerCell(const std::vector<PlayerRow>& table, int column, int row);

}  // namespace corvane
