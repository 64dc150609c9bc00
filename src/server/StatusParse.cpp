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

// The lines of text from position from on, as views; a text ending in "\n" ends with an
// empty line, as splitting at every line feed gives.
class LineCursor {
  public:
    LineCursor(std::string_view text, std::size_t from) : text_(text), pos_(from) {}
    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            done_ = true;
            return text_.substr(pos_);
        }
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return line;
    }

  private:
    std::string_view text_;
    std::size_t pos_;
    bool done_ = false;
};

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
    // Walk the lines backwards to the last map line.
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
        if (line == notRunningLine) reading.notRunningSeen = true;
        if (feed == std::string_view::npos) break;
        end = feed;
    }
    if (!mapStart) return reading;

    LineCursor lines(console, *mapStart);
    const std::string_view mapLine = *lines.next();
    StatusAnswer answer;
    // The second piece of the line split at ": ".
    const std::string_view rest = mapLine.substr(mapPrefix.size());
    answer.map = std::string(rest.substr(0, rest.find(": ")));

    std::vector<std::string_view> listing;
    listing.reserve(72);  // headings and a full server
    bool complete = false;
    while (const auto line = lines.next()) {
        if (line->empty()) {
            // The text's last line is empty only when the text ends in a line feed; that
            // line also ends the listing.
            complete = true;
            break;
        }
        if (line->size() <= shortLine) break;
        listing.push_back(*line);
    }
    if (complete) {
        // The insertion rule, done as one sort of line numbers: by score, highest first,
        // and among equal scores the later listing line first. Rows are cut once, in order.
        std::vector<std::pair<int, std::size_t>> order;
        order.reserve(listing.size());
        for (std::size_t i = 2; i < listing.size(); ++i) {
            order.emplace_back(integerValue(listing[i].substr(4, 5)), i);
        }
        std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second > y.second;
        });
        std::vector<PlayerRow> players;
        players.reserve(order.size());
        for (const auto& [score, line] : order) {
            // A default-initialised row and a move: emplace_back() would value-initialise,
            // zeroing the whole row before its strings are built.
            PlayerRow row;
            cutRow(listing[line], row);
            players.push_back(std::move(row));
        }
        answer.players = std::move(players);
    }
    reading.answer = std::move(answer);
    return reading;
}

std::optional<StatusAnswer> parseStatus(std::string_view console) {
    return readStatus(console).answer;
}

}  // namespace corvane
