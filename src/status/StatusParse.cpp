#include "status/StatusParse.h"

#include <algorithm>
#include <cstring>

#include "common/IntegerValue.h"
#include "status/EngineStatusRows.h"
#include "status/StatusRecogniser.h"

namespace corvane {

namespace {

constexpr std::size_t nameStart = 15;

// The last c in text[from, to), or npos. memrchr scans a word at a time, where
// string_view::rfind walks byte by byte.
std::size_t lastOf(std::string_view text, char c, std::size_t from, std::size_t to) {
    if (to <= from) return std::string_view::npos;
    const void* at = memrchr(text.data() + from, c, to - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
              : std::string_view::npos;
}

}  // namespace

std::string_view placeColumns(std::string_view line, StatusListing::Places& at) {
    const std::size_t length = line.size();
    const auto place = [length](std::size_t from, std::size_t count) -> StatusListing::Place {
        if (from >= length) return {};
        return {from, std::min(count, length - from)};
    };
    at[PlayerRow::numColumn] = place(0, 3);
    at[PlayerRow::scoreColumn] = place(4, 5);
    // Lines of 56 characters or fewer leave no room for a name; they keep an empty one.
    at[PlayerRow::nameColumn] =
        length > 56 ? place(nameStart, length - 56) : StatusListing::Place{};
    const bool bot = length == 72 && line.substr(57, 3) == "bot";
    at[PlayerRow::pingColumn] = bot ? StatusListing::Place{57, 3} : place(10, 4);
    const std::size_t colon = lastOf(line, ':', nameStart, length);
    if (colon == std::string_view::npos) return "IP Error";
    const std::size_t space = lastOf(line, ' ', nameStart, colon);
    if (space == std::string_view::npos) return "0.0.0.0";
    at[PlayerRow::addressColumn] = {space + 1, colon - space - 1};
    return {};
}

PlayerRow playerRowFromLine(std::string_view line) {
    StatusListing::Places places{};
    const std::string_view fixedAddress = placeColumns(line, places);
    PlayerRow row;
    for (std::size_t c = 0; c < places.size(); ++c) {
        row[static_cast<PlayerRow::Column>(c)].assign(line.substr(places[c].at, places[c].length));
    }
    if (!fixedAddress.empty()) row.address.assign(fixedAddress);
    return row;
}

void insertByScore(std::vector<PlayerRow>& table, PlayerRow row) {
    const int score = row.scoreValue();
    const auto at = std::find_if(table.begin(), table.end(),
                                 [score](const PlayerRow& r) { return r.scoreValue() <= score; });
    table.insert(at, std::move(row));
}

StatusListing listingFromLines(std::string_view text, std::span<const std::string_view> lines) {
    if (lines.size() >= 2 && isEngineStatusHeading(lines[0])) {
        // The engine family's own layout, its rows read word by word (the second heading,
        // the dashes, locates the first columns) and put in by the insertion rule.
        std::vector<PlayerRow> table;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            insertByScore(table, engineStatusRow(lines[1], lines[i]));
        }
        return StatusListing(table);
    }
    // The two headings come first; every later line is a row. The insertion rule, done as
    // one sort: by score, highest first, and among equal scores the later listing line
    // first. Rows are cut once, in order.
    const std::size_t rows = lines.size() >= 2 ? lines.size() - 2 : 0;
    const std::span<const std::string_view> listed = lines.subspan(lines.size() - rows);
    thread_local std::vector<std::pair<int, std::size_t>> order;
    order.clear();
    for (std::size_t i = 0; i < rows; ++i) {
        order.emplace_back(integerValue(listed[i].substr(4, 5)), i);
    }
    std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first > y.first : x.second > y.second;
    });
    thread_local std::vector<std::string_view> sorted;
    sorted.clear();
    for (std::size_t i = 0; i < rows; ++i) sorted.push_back(listed[order[i].second]);
    return StatusListing(text, sorted);
}

StatusReading readStatus(std::string_view console) {
    StatusRecogniser recogniser;
    recogniser.start(true);
    recogniser.feed(console);
    return recogniser.reading();
}

std::optional<StatusAnswer> parseStatus(std::string_view console) {
    return readStatus(console).answer;
}

}  // namespace corvane
