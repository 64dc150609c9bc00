/*
 * Reaches a row's cells by column and copies a table into rows of text for display, with
 * playerTableColumns setting the cell order.
 */
#include "run/PlayerRow.h"

#include "common/IntegerValue.h"

namespace corvane {

int PlayerRow::scoreValue() const {
    return integerValue(score);
}

const std::string& PlayerRow::operator[](Column c) const {
    switch (c) {
        case numColumn:
            return num;
        case pingColumn:
            return ping;
        case scoreColumn:
            return score;
        case nameColumn:
            return name;
        case addressColumn:
            break;
    }
    // Reached for any value outside the enum too, so a reference is always returned.
    return address;
}

std::string& PlayerRow::operator[](Column c) {
    // Shares the const overload's switch; the cast drops only the const added here.
    return const_cast<std::string&>(static_cast<const PlayerRow&>(*this)[c]);
}

std::vector<std::vector<std::string>> playerTableRows(const std::vector<PlayerRow>& table) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(table.size());
    for (const PlayerRow& r : table) {
        std::vector<std::string> cells;
        // Display order differs from the column numbers: name comes second, ping fourth.
        for (const PlayerRow::Column c : playerTableColumns) cells.push_back(r[c]);
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace corvane
