// The status answer read the plain way, as a reference for the real parse: the console
// split at every line feed, the last map line found from the end, the listing read forwards
// and each row, read by the layout its first heading names, put into the table by the
// insertion rule. Header only, so the fuzz targets use it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/EngineStatusRows.h"
#include "server/StatusParse.h"

namespace corvane::test {

// The reading in plain values: the listing as a table of rows.
struct SimpleAnswer {
    std::string map;
    std::optional<std::vector<PlayerRow>> players;
};
struct SimpleReading {
    bool notRunningSeen = false;
    std::optional<SimpleAnswer> answer;
};

inline SimpleReading simpleReadStatus(std::string_view console) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t feed = console.find('\n', at);
        if (feed == std::string_view::npos) {
            lines.push_back(console.substr(at));
            break;
        }
        lines.push_back(console.substr(at, feed - at));
        at = feed + 1;
    }
    SimpleReading reading;
    std::size_t map = lines.size();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].starts_with("map: ")) {
            map = i;
            break;
        }
        if (lines[i] == "Server is not running.") reading.notRunningSeen = true;
    }
    if (map == lines.size()) return reading;
    SimpleAnswer answer;
    const std::string_view rest = lines[map].substr(5);
    answer.map = std::string(rest.substr(0, rest.find(": ")));
    std::vector<std::string_view> listing;
    for (std::size_t i = map + 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            std::vector<PlayerRow> players;
            const bool engine = !listing.empty() && isEngineStatusHeading(listing[0]);
            for (std::size_t k = 2; k < listing.size(); ++k) {
                insertByScore(players, engine ? engineStatusRow(listing[1], listing[k])
                                              : playerRowFromLine(listing[k]));
            }
            answer.players = std::move(players);
            break;
        }
        if (lines[i].size() <= 30) break;
        listing.push_back(lines[i]);
    }
    reading.answer = std::move(answer);
    return reading;
}

inline bool sameReading(const StatusReading& a, const SimpleReading& b) {
    if (a.notRunningSeen != b.notRunningSeen || a.answer.has_value() != b.answer.has_value())
        return false;
    if (!a.answer) return true;
    if (a.answer->map != b.answer->map ||
        a.answer->players.has_value() != b.answer->players.has_value())
        return false;
    return !a.answer->players || *a.answer->players == *b.answer->players;
}

}  // namespace corvane::test
