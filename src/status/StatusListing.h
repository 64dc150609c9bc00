// The player listing of one status answer as the poll reads it: the listing's lines copied
// once into a buffer of its own, and each row the places of its five columns in it. The poll
// reads a console many times over; PlayerRow values, a string per column, are made from a
// listing only where a table of strings is kept.
//
// Threads: a value, read and copied on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/PlayerRow.h"

namespace corvane {

class StatusListing {
  public:
    // Where a column lies in a text.
    struct Place {
        std::size_t at = 0;
        std::size_t length = 0;
    };
    using Places = std::array<Place, 5>;  // by PlayerRow::Column

    // One row's columns, as cut (never trimmed); views into the listing it came from.
    struct Row {
        std::string_view num, ping, score, name, address;

        PlayerRow playerRow() const;

        bool operator==(const Row&) const = default;
        bool operator==(const PlayerRow& row) const;
    };

    StatusListing() = default;
    // The rows cut from lines (placeColumns), in the order given; every line lies inside text,
    // which is copied and may go away afterwards.
    StatusListing(std::string_view text, std::span<const std::string_view> lines);
    // Rows read otherwise than cut from their lines, in the order given; copied.
    explicit StatusListing(std::span<const PlayerRow> rows);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    Row operator[](std::size_t row) const;

    std::vector<PlayerRow> playerRows() const;

    // Row by row and column by column, wherever the text lies.
    bool operator==(const StatusListing& other) const;
    bool operator==(const std::vector<PlayerRow>& rows) const;

  private:
    std::string_view at(Place place) const { return {text_.data() + place.at, place.length}; }

    std::string text_;  // the lines, then any address that is no part of its line; or the
                        // rows' texts one after another
    std::vector<Places> rows_;
};

}  // namespace corvane
