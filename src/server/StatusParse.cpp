#include "server/StatusParse.h"

#include <algorithm>
#include <cstring>

#include "common/IntegerValue.h"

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

void setAddress(std::string& address, std::string_view line) {
    const std::size_t colon = lastOf(line, ':', nameStart, line.size());
    if (colon == std::string_view::npos) {
        address = "IP Error";
        return;
    }
    const std::size_t space = lastOf(line, ' ', nameStart, colon);
    if (space == std::string_view::npos) {
        address = "0.0.0.0";
        return;
    }
    address.assign(line.substr(space + 1, colon - space - 1));
}

// Cuts the columns straight into the row's strings, with no temporaries.
void cutRow(std::string_view line, PlayerRow& row) {
    const std::size_t length = line.size();
    auto cut = [&](std::string& column, std::size_t from, std::size_t count) {
        if (from < length) column.assign(line.substr(from, count));
    };
    cut(row.num, 0, 3);
    cut(row.score, 4, 5);
    // Lines of 56 characters or fewer leave no room for a name; they keep an empty one.
    if (length > 56) cut(row.name, nameStart, length - 56);
    const bool bot = length == 72 && line.substr(57, 3) == "bot";
    if (bot) {
        row.ping = "bot";
    } else {
        cut(row.ping, 10, 4);
    }
    setAddress(row.address, line);
}

}  // namespace

PlayerRow playerRowFromLine(std::string_view line) {
    PlayerRow row;
    cutRow(line, row);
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

    if (ended && complete) {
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
        // Each row is cut straight into its place in the table.
        std::vector<PlayerRow> players(rows);
        for (std::size_t i = 0; i < rows; ++i) cutRow(run[order[i].second], players[i]);
        answer.players = std::move(players);
    }
    reading.answer = std::move(answer);
    return reading;
}

std::optional<StatusAnswer> parseStatus(std::string_view console) {
    return readStatus(console).answer;
}

}  // namespace corvane
