/*
 * Turns a sorted score table into at most two chat lines, one for the top score and one for the
 * bottom. Both groups are found by comparing integer scores with those of the first and last rows,
 * so the order of the table matters.
 */
#include "server/Announcements.h"

#include <algorithm>

#include "common/IntegerValue.h"
#include "console/ChatLine.h"

namespace corvane {

namespace {

int scoreOf(const PlayerRow& row) {
    return integerValue(row.score);
}

}  // namespace

std::vector<std::string> announcementLines(const std::vector<PlayerRow>& table) {
    std::vector<std::string> lines;
    if (table.empty()) return lines;
    const int top = scoreOf(table.front());
    const bool allEqual = std::all_of(table.begin(), table.end(),
                                      [top](const PlayerRow& r) { return scoreOf(r) == top; });
    // A table with a single row ends here too, so below this point top and bottom differ.
    if (allEqual) return lines;

    std::string leaders;
    int leaderCount = 0;
    for (const auto& row : table) {
        if (scoreOf(row) != top) continue;
        if (leaderCount > 0) leaders += " & ";
        leaders += row.name;
        ++leaderCount;
    }
    // The first row always matches, so the count is at least one. Four or more leaders get no
    // line, but the bottom group is still looked at.
    if (leaderCount == 1) {
        lines.push_back(chatLine("---- " + leaders + " is in the lead with " + std::to_string(top) +
                                 " kills!!"));
    } else if (leaderCount <= 3) {
        lines.push_back(
            chatLine("---- " + leaders + " are leading with " + std::to_string(top) + " kills."));
    }

    // The last row is named first, then the others on the bottom score from the top down.
    const int bottom = scoreOf(table.back());
    std::string last = table.back().name;
    int lastCount = 1;
    // Stops before the last row, which is already named. Scores A 9, B 2, C 2 give "C & B are
    // behind with 2 kills...".
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        if (scoreOf(table[i]) != bottom) continue;
        last += " & " + table[i].name;
        ++lastCount;
    }
    if (lastCount == 1) {
        lines.push_back(
            chatLine("---- " + last + " is last with " + std::to_string(bottom) + " kills..."));
    } else if (lastCount <= 3) {
        lines.push_back(
            chatLine("---- " + last + " are behind with " + std::to_string(bottom) + " kills..."));
    }
    return lines;
}

}  // namespace corvane
