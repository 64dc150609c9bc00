// The status answer read the plain way, as a reference for the real one: the text split
// at every line feed (a last piece without one is still arriving), each map line tried in
// turn from the first, its headings and rows checked by index, and each row, read by the
// layout its first heading names, put into the table by the insertion rule. Header only, so
// the fuzz targets use it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status/EngineStatusRows.h"
#include "status/StatusParse.h"
#include "status/StatusRecogniser.h"

namespace corvane::test {

// The reading in plain values: the listing as a table of rows.
struct SimpleAnswer {
    std::string map;
    std::optional<std::vector<PlayerRow>> players;
    bool engineLayout = false;  // its rows were read by the engine family's layout
};
struct SimpleReading {
    bool notRunningSeen = false;
    std::optional<SimpleAnswer> answer;
};

inline SimpleReading simpleReadStatus(std::string_view console) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t feed = console.find('\n', at);
        if (feed == std::string_view::npos) break;
        lines.push_back(console.substr(at, feed - at));
        at = feed + 1;
    }
    const std::size_t n = lines.size();
    // Longer lines are never read: not as a map line, a heading or a row.
    const auto kept = [](std::string_view l) { return l.size() <= StatusRecogniser::lineCap; };
    const auto heading = [&](std::string_view l) {
        return kept(l) && (l.starts_with("num score ping") || l.starts_with("cl score ping"));
    };
    const auto dashes = [&](std::string_view l) {
        if (!kept(l) || l.find('-') == std::string_view::npos) return false;
        for (const char c : l) {
            if (c != '-' && c != ' ') return false;
        }
        return true;
    };
    SimpleReading reading;
    std::size_t i = 0;
    while (i < n) {
        const std::string_view line = lines[i];
        if (!kept(line) || !line.starts_with("map: ")) {
            if (line == "Server is not running.") reading.notRunningSeen = true;
            ++i;
            continue;
        }
        const std::string_view rest = line.substr(5);
        const std::string map(rest.substr(0, rest.find(": ")));
        if (i + 1 < n && lines[i + 1].empty()) {
            reading.answer = SimpleAnswer{map, std::vector<PlayerRow>{}};
            return reading;
        }
        if (i + 1 >= n || !heading(lines[i + 1])) {
            ++i;  // the line after the map line is read again
            continue;
        }
        if (i + 2 >= n || !dashes(lines[i + 2])) {
            i += 2;
            continue;
        }
        reading.answer = SimpleAnswer{map, std::nullopt};
        std::size_t held = line.size() + lines[i + 1].size() + lines[i + 2].size() + 3;
        std::size_t j = i + 3;
        while (j < n && kept(lines[j]) && lines[j].size() > 30 &&
               held + lines[j].size() < StatusRecogniser::answerCap) {
            held += lines[j].size() + 1;
            ++j;
        }
        if (j < n && lines[j].empty()) {
            std::vector<PlayerRow> players;
            const bool engine = isEngineStatusHeading(lines[i + 1]);
            for (std::size_t k = i + 3; k < j; ++k) {
                insertByScore(players, engine ? engineStatusRow(lines[i + 2], lines[k])
                                              : playerRowFromLine(lines[k]));
            }
            reading.answer->players = std::move(players);
            reading.answer->engineLayout = engine;
            return reading;
        }
        i = j;
    }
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
