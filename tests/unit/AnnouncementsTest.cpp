/*
 * Checks the chat lines that announce who leads and who is last. A case lists names and scores in
 * table order, tableOf() turns them into player rows, and announcementLines() must return the
 * expected lines, the leader line before the last-place line. Rows are matched by score value, so
 * the order of the table decides only how tied names are listed.
 */
#include "server/Announcements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct ScoreCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> rows;  // name, score text, table order
    // Empty when nothing is to be announced, as for a single player or when all scores are equal.
    std::vector<std::string> expected;
};

std::vector<PlayerRow> tableOf(const ScoreCase& c) {
    std::vector<PlayerRow> table;
    int slot = 0;
    // The row number is the position in the list; the second field and the address are the same
    // for each row because the expected lines do not depend on them.
    for (const auto& [name, score] : c.rows)
        table.push_back({std::to_string(slot++), "50", score, name, "1.2.3.4"});
    return table;
}

class AnnouncementsCase : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(AnnouncementsCase, SendsTheExpectedLines) {
    EXPECT_EQ(announcementLines(tableOf(GetParam())), GetParam().expected);
}

// Up to three tied names share a line, and four drop that line without affecting the other. In the
// first case 10 is the highest score, giving A & B in table order, and 3 is the lowest, giving E &
// D from the bottom up.
const ScoreCase kCases[] = {
    {"TwoLeadersTwoLast",
     {{"A", "   10"}, {"B", "   10"}, {"C", "    7"}, {"D", "    3"}, {"E", "    3"}},
     {"say ---- A & B are leading with 10 kills.", "say ---- E & D are behind with 3 kills..."}},
    {"OneLeaderFourLastSendsNoLastLine",
     {{"A", "9"}, {"B", "5"}, {"C", "5"}, {"D", "5"}, {"E", "5"}},
     {"say ---- A is in the lead with 9 kills!!"}},
    {"OnePlayer", {{"Solo", "12"}}, {}},
    {"AllEqual", {{"A", "4"}, {"B", "4"}, {"C", "4"}}, {}},
    {"EmptyTable", {}, {}},
    {"ThreeLeadersOneLast",
     {{"A", "8"}, {"B", "8"}, {"C", "8"}, {"D", "2"}},
     {"say ---- A & B & C are leading with 8 kills.", "say ---- D is last with 2 kills..."}},
    {"FourLeadersSendNoLeaderLine",
     {{"A", "8"}, {"B", "8"}, {"C", "8"}, {"D", "8"}, {"E", "1"}},
     {"say ---- E is last with 1 kills..."}},
    {"NegativeScores",
     {{"A", "    0"}, {"B", "   -2"}, {"C", "  -15"}},
     {"say ---- A is in the lead with 0 kills!!", "say ---- C is last with -15 kills..."}},
    // The table column is never trimmed, and markers of the kick passes are names too.
    {"NamesKeptAsTheyStand",
     {{"Ace   ", "5"}, {"--- AUTOKICKED!", "1"}},
     {"say ---- Ace    is in the lead with 5 kills!!",
      "say ---- --- AUTOKICKED! is last with 1 kills..."}},
    {"ScoreTextWithoutNumberCountsAsZero",
     {{"A", "3"}, {"B", "   "}},
     {"say ---- A is in the lead with 3 kills!!", "say ---- B is last with 0 kills..."}},
};

// Uses each title as the test's name, so titles must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(ScoreLists, AnnouncementsCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(Announcements, HostileNamesCannotEndTheChatLine) {
    // The score is the third field and the name the fourth. The semicolon in a name comes out as a
    // comma and the double quote as an apostrophe, so the name stays inside the one say line.
    const std::vector<PlayerRow> table = {{"0", "1", "9", "x;quit", "1.1.1.1"},
                                          {"1", "1", "2", "a\"b", "2.2.2.2"}};
    EXPECT_EQ(announcementLines(table),
              (std::vector<std::string>{"say ---- x,quit is in the lead with 9 kills!!",
                                        "say ---- a'b is last with 2 kills..."}));
}

}  // namespace
}  // namespace corvane
