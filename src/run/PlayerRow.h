// One row of the player table, as cut from a line of the server's status listing. In the
// fixed columns they stay exactly as cut (never trimmed); in the engine family's layout
// (EngineStatusRows) name and address lose their colour codes and the name its trailing
// blanks. The kick passes overwrite `name` with a marker.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace corvane {

struct PlayerRow {
    enum Column : std::size_t {
        numColumn = 0,
        pingColumn = 1,
        scoreColumn = 2,
        nameColumn = 3,
        addressColumn = 4
    };

    std::string num;      // column 0: client slot
    std::string ping;     // column 1: ping, or "bot"
    std::string score;    // column 2: score, read by its integer value
    std::string name;     // column 3
    std::string address;  // column 4: IP without port, "0.0.0.0" or "IP Error"

    const std::string& operator[](Column c) const;
    std::string& operator[](Column c);
    bool isBot() const { return ping == "bot"; }
    int scoreValue() const;

    bool operator==(const PlayerRow&) const = default;
};

// The player list's columns in the order the window shows them, each a PlayerRow column.
inline constexpr std::array<PlayerRow::Column, 5> playerTableColumns{
    PlayerRow::numColumn, PlayerRow::nameColumn, PlayerRow::scoreColumn, PlayerRow::pingColumn,
    PlayerRow::addressColumn};

// The rows of the player list, their cells in the order of playerTableColumns.
std::vector<std::vector<std::string>> playerTableRows(const std::vector<PlayerRow>& table);

}  // namespace corvane
