/*
 * Holds a player listing as one text buffer plus, for each row, the offsets and lengths of its
 * columns. Both constructors fill the buffer and the places together; indexing turns a row's
 * places back into views, and the comparisons and the conversion to PlayerRow go through those
 * views. Because places are offsets and not pointers, a copied listing reads from its own buffer.
 */
#include "status/StatusListing.h"

#include "status/StatusParse.h"

namespace corvane {

PlayerRow StatusListing::Row::playerRow() const {
    return {std::string(num), std::string(ping), std::string(score), std::string(name),
            std::string(address)};
}

StatusListing::StatusListing(std::string_view text, std::span<const std::string_view> lines) {
    // One allocation: room for the lines and for an address of its own on every row.
    constexpr std::size_t longestFixedAddress = 8;
    text_.reserve(text.size() + lines.size() * longestFixedAddress);
    text_.assign(text);
    rows_.reserve(lines.size());
    for (const std::string_view line : lines) {
        // Cut straight into the row's place.
        Places& places = rows_.emplace_back();
        const std::string_view fixedAddress = placeColumns(line, places);
        const std::size_t offset = static_cast<std::size_t>(line.data() - text.data());
        // Places come relative to the line: a score at 4 in a line starting at 100 moves to 104.
        // This must precede the fixed address, whose place is already relative to the buffer.
        for (Place& place : places) place.at += offset;
        if (!fixedAddress.empty()) {
            places[PlayerRow::addressColumn] = {text_.size(), fixedAddress.size()};
            text_.append(fixedAddress);
        }
    }
}

StatusListing::StatusListing(std::span<const PlayerRow> rows) {
    std::size_t size = 0;
    for (const PlayerRow& row : rows) {
        size += row.num.size() + row.ping.size() + row.score.size() + row.name.size() +
                row.address.size();
    }
    text_.reserve(size);
    rows_.reserve(rows.size());
    for (const PlayerRow& row : rows) {
        Places& places = rows_.emplace_back();
        for (std::size_t c = 0; c < places.size(); ++c) {
            const std::string& column = row[static_cast<PlayerRow::Column>(c)];
            // The place is taken before the append, while the buffer's size is still the column's
            // start.
            places[c] = {text_.size(), column.size()};
            text_.append(column);
        }
    }
}

// The row must be below size(); the views last only while this listing's text is unchanged.
StatusListing::Row StatusListing::operator[](std::size_t row) const {
    const Places& places = rows_[row];
    return {at(places[PlayerRow::numColumn]), at(places[PlayerRow::pingColumn]),
            at(places[PlayerRow::scoreColumn]), at(places[PlayerRow::nameColumn]),
            at(places[PlayerRow::addressColumn])};
}

std::vector<PlayerRow> StatusListing::playerRows() const {
    std::vector<PlayerRow> rows;
    rows.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) rows.push_back((*this)[i].playerRow());
    return rows;
}

bool StatusListing::Row::operator==(const PlayerRow& row) const {
    return num == row.num && ping == row.ping && score == row.score && name == row.name &&
           address == row.address;
}

bool StatusListing::operator==(const StatusListing& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i]) return false;
    }
    return true;
}

bool StatusListing::operator==(const std::vector<PlayerRow>& rows) const {
    if (size() != rows.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != rows[i]) return false;
    }
    return true;
}

}  // namespace corvane
