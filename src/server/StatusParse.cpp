#include "server/StatusParse.h"

#include <algorithm>
#include <cstring>

#include "common/IntegerValue.h"
#include "server/EngineStatusRows.h"

namespace corvane {

namespace {

constexpr std::string_view mapPrefix = "map: ";
constexpr std::string_view notRunningLine = "Server is not running.";
constexpr std::size_t shortLine = 30;  // a listing line is longer than this
constexpr std::size_t nameStart = 15;

// The last c in text[from, to), or npos. memrchr scans a word at a time, where
// string_view::rfind walks byte by byte, and the poll walks back over a whole console.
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

StatusReading readStatus(std::string_view console) {
    StatusReading reading;
    // One walk back over the lines to the last map line. On the way it keeps the run of
    // long lines since the nearest empty or short one: read forwards, that run is exactly
    // the listing under the map line, and the line that ended it says whether it is whole.
    // The run's storage is kept by the thread from poll to poll.
    thread_local std::vector<std::string_view> run;
    run.clear();
    bool ended = false;                // an empty or short line follows the run
    bool complete = false;             // and it is an empty one
    std::size_t end = console.size();  // one past the current line
    std::optional<std::size_t> mapStart;
    for (;;) {
        const std::size_t feed = lastOf(console, '\n', 0, end);
        const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
        const std::string_view line = console.substr(start, end - start);
        if (line.starts_with(mapPrefix)) {
            mapStart = start;
            break;
        }
        if (line.size() > shortLine) {
            run.push_back(line);
        } else {
            if (line == notRunningLine) reading.notRunningSeen = true;
            run.clear();
            ended = true;
            complete = line.empty();
        }
        if (feed == std::string_view::npos) break;
        end = feed;
    }
    if (!mapStart) return reading;

    StatusAnswer answer;
    // The second piece of the map line split at ": ".
    const std::size_t mapEnd = console.find('\n', *mapStart);
    const std::string_view mapLine = console.substr(*mapStart, mapEnd - *mapStart);
    const std::string_view rest = mapLine.substr(mapPrefix.size());
    answer.map = std::string(rest.substr(0, rest.find(": ")));

    if (ended && complete && run.size() >= 2 && isEngineStatusHeading(run.back())) {
        // The engine family's own layout, its rows read word by word (the second heading,
        // the dashes, locates the first columns) and put in by the insertion rule.
        std::vector<PlayerRow> table;
        for (std::size_t i = run.size() - 2; i-- > 0;) {
            insertByScore(table, engineStatusRow(run[run.size() - 2], run[i]));
        }
        answer.players = StatusListing(table);
    } else if (ended && complete) {
        // The run holds the listing last line first; its two headings are at the back.
        // The insertion rule, done as one sort: by score, highest first, and among equal
        // scores the later listing line first. Rows are cut once, in order.
        const std::size_t rows = run.size() >= 2 ? run.size() - 2 : 0;
        thread_local std::vector<std::pair<int, std::size_t>> order;
        order.clear();
        for (std::size_t i = 0; i < rows; ++i) {
            order.emplace_back(integerValue(run[i].substr(4, 5)), i);
        }
        // In the run a smaller index is a later line.
        std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        // The rows' lines lie one after another in the console: the listing copies them at
        // once and keeps where each column is.
        thread_local std::vector<std::string_view> sorted;
        sorted.clear();
        for (std::size_t i = 0; i < rows; ++i) sorted.push_back(run[order[i].second]);
        std::string_view lines;
        if (rows > 0) {
            const char* const first = run[rows - 1].data();
            lines = {first, static_cast<std::size_t>(run[0].data() + run[0].size() - first)};
        }
        answer.players = StatusListing(lines, sorted);
    }
    reading.answer = std::move(answer);
    return reading;
}

std::optional<StatusAnswer> parseStatus(std::string_view console) {
    return readStatus(console).answer;
}

}  // namespace corvane
