/*
 * Feeds single input lines to parseHeadlessCommand and compares kind, text and row. A line that
 * starts with "!" is read as a command with its argument; other lines, the empty one included,
 * pass through as console text.
 */
#include "frontends/headless/commands/HeadlessCommands.h"

#include <gtest/gtest.h>

namespace corvane::headless {
namespace {

struct Case {
    std::string line;
    CommandKind kind;
    std::string text;
    // Stays -1 unless a valid kick or ban names a row.
    int row;
};

class HeadlessCommandsTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeadlessCommandsTest, Parses) {
    const auto c = parseHeadlessCommand(GetParam().line);
    EXPECT_EQ(c.kind, GetParam().kind) << GetParam().line << ": " << c.error;
    EXPECT_EQ(c.text, GetParam().text);
    EXPECT_EQ(c.row, GetParam().row);
    // An error text comes with an invalid command and with no other kind.
    EXPECT_EQ(c.error.empty(), c.kind != CommandKind::invalid);
}

// A space before "!kick 1" makes the line console text, space kept, while a trailing carriage
// return is dropped. Rows count from 1, so 0 is refused, as is 99999999999999, which a 32-bit int
// cannot hold. Command words are matched whole: "!restartcancel" is neither a restart nor its
// cancelling.
INSTANTIATE_TEST_SUITE_P(
    Lines, HeadlessCommandsTest,
    ::testing::Values(
        Case{"hello all", CommandKind::console, "hello all", -1},
        Case{"/status", CommandKind::console, "/status", -1},
        Case{"", CommandKind::console, "", -1}, Case{"gg\r", CommandKind::console, "gg", -1},
        Case{" !kick 1", CommandKind::console, " !kick 1", -1},
        Case{"!players", CommandKind::players, "", -1}, Case{"!kick 2", CommandKind::kick, "", 2},
        Case{"!ban  3 ", CommandKind::ban, "", 3},
        Case{"!map obj/mp_palermo_obj", CommandKind::map, "obj/mp_palermo_obj", -1},
        Case{"!bots 4", CommandKind::bots, "4", -1}, Case{"!quit", CommandKind::quit, "", -1},
        Case{"!help", CommandKind::help, "", -1}, Case{"!kick", CommandKind::invalid, "", -1},
        Case{"!kick 0", CommandKind::invalid, "", -1},
        Case{"!kick two", CommandKind::invalid, "", -1},
        Case{"!kick 1x", CommandKind::invalid, "", -1},
        Case{"!ban 99999999999999", CommandKind::invalid, "", -1},
        Case{"!bots -1", CommandKind::invalid, "", -1}, Case{"!bots", CommandKind::invalid, "", -1},
        Case{"!map", CommandKind::invalid, "", -1}, Case{"!quit now", CommandKind::invalid, "", -1},
        Case{"!restart", CommandKind::restart, "", -1},
        Case{"!restart cancel", CommandKind::cancelRestart, "", -1},
        Case{"!restart  cancel ", CommandKind::cancelRestart, "", -1},
        Case{"!restart now", CommandKind::invalid, "", -1},
        Case{"!restartcancel", CommandKind::invalid, "", -1}));

}  // namespace
}  // namespace corvane::headless
