#include "server/StatusParse.h"

#include <algorithm>

#include "settings/IntegerValue.h"

namespace corvane {

namespace {

constexpr std::string_view mapPrefix = "map: ";
constexpr std::string_view notRunningLine = "Server is not running.";
constexpr std::size_t shortLine = 30;  // a listing line is longer than this
constexpr std::size_t nameStart = 15;

std::string addressOf(std::string_view line) {
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos || colon < nameStart) return "IP Error";
    const std::size_t space = colon == 0 ? std::string_view::npos : line.rfind(' ', colon - 1);
    if (space == std::string_view::npos || space < nameStart) return "0.0.0.0";
    return std::string(line.substr(space + 1, colon - space - 1));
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
    const std::size_t length = line.size();
    auto cut = [&](std::size_t from, std::size_t count) {
        return from < length ? std::string(line.substr(from, count)) : std::string();
    };
    PlayerRow row;
    row.num = cut(0, 3);
    row.score = cut(4, 5);
    // Lines of 56 characters or fewer leave no room for a name; they keep an empty one.
    row.name = length > 56 ? cut(nameStart, length - 56) : std::string();
    const bool bot = length == 72 && line.substr(57, 3) == "bot";
    row.ping = bot ? std::string("bot") : cut(10, 4);
    row.address = addressOf(line);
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
        const std::size_t feed = end == 0 ? std::string_view::npos : console.rfind('\n', end - 1);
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
        // The insertion rule, done as one sort of line numbers: later listing lines
        // first, then a stable sort by score, highest first. Rows are cut once, in order.
        std::vector<std::pair<int, std::size_t>> order;
        order.reserve(listing.size());
        for (std::size_t i = listing.size(); i-- > 2;) {
            order.emplace_back(integerValue(listing[i].substr(4, 5)), i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        std::vector<PlayerRow> players;
        players.reserve(order.size());
        for (const auto& [score, line] : order) players.push_back(playerRowFromLine(listing[line]));
        answer.players = std::move(players);
    }
    reading.answer = std::move(answer);
    return reading;
}

std::optional<StatusAnswer> parseStatus(std::string_view console) {
    return readStatus(console).answer;
}

}  // namespace corvane
