/*
 * Turns rows stored in listing order into the window's order, and looks up single cells by the
 * stored index.
 */
#include "server/PlayerRow.h"

#include "settings/IntegerValue.h"

namespace corvane {

int PlayerRow::scoreValue() const {
    return integerValue(columns[score]);
}

std::vector<std::vector<std::string>> playerTableRows(const std::vector<PlayerRow>& table) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(table.size());
    for (const PlayerRow& r : table) {
        std::vector<std::string> cells;
        // The stored order num, ping, score, name, address comes out as num, name, score, ping,
        // address.
        for (const PlayerRow::Column c : playerTableColumns) cells.push_back(r[c]);
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::optional<std::string> playerCell(const std::vector<PlayerRow>& table, int column, int row) {
    // The sign of row is tested before the cast, which would turn -1 into a huge index.
    if (row < 0 || column < 0 || column > 4 || static_cast<std::size_t>(row) >= table.size()) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(row)].columns[static_cast<std::size_t>(column)];
}

}  // namespace corvane
