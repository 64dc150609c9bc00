/*
 * Checks two parsers of the headless program by table: parseCommandLine on whole argument lists
 * and parseTimeScale on single strings. A Case holds the arguments and the wanted result, and one
 * parameterised test compares them field by field. For a refused line only the presence of an
 * error text is compared.
 */
#include "frontends/headless/CommandLine.h"
#include "frontends/headless/TimeScale.h"

#include <gtest/gtest.h>

namespace corvane::headless {
namespace {

struct Case {
    // Without the program's name: in {"a.corvanebrk"} the first element is already the document.
    std::vector<std::string> args;
    bool ok;
    // From here down the values count only when ok is true; refused rows carry fillers.
    Mode mode;
    std::string document;
    std::optional<std::string> folder;
    // The defaults let rows stop early, so a new field belongs at the end, with a default of its
    // own.
    std::optional<int> stopTimeout = std::nullopt;
    std::optional<std::string> socket = std::nullopt;
    bool noLog = false;
};

class HeadlessCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeadlessCommandLineTest, Parses) {
    const auto& c = GetParam();
    const auto parsed = parseCommandLine(c.args);
    // ASSERT and not EXPECT: the lines below dereference commandLine, which is empty after a
    // refusal.
    ASSERT_EQ(parsed.commandLine.has_value(), c.ok) << parsed.error;
    if (!c.ok) {
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    EXPECT_EQ(parsed.commandLine->mode, c.mode);
    EXPECT_EQ(parsed.commandLine->document, c.document);
    EXPECT_EQ(parsed.commandLine->gameFolder, c.folder);
    EXPECT_EQ(parsed.commandLine->stopTimeout, c.stopTimeout);
    EXPECT_EQ(parsed.commandLine->socket, c.socket);
    EXPECT_EQ(parsed.commandLine->noLog, c.noLog);
}

// The rows fix the edges. "/g/" comes out as "/g"; a lone "--" ends the options, so "--no-log"
// after it is a document; help needs no document, and version drops the one given. --stop-timeout
// takes 1 to 3600 inclusive and refuses "10s" for its tail. A value may follow as the next
// argument or after "=". An empty or missing value, a second document or a value on --no-log
// refuses the line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HeadlessCommandLineTest,
    ::testing::Values(
        Case{{"a.corvanebrk"}, true, Mode::run, "a.corvanebrk", std::nullopt},
        Case{{"--headless", "--game-folder", "/g/", "a"}, true, Mode::run, "a", "/g"},
        Case{{"--print-config", "--game-folder=/g", "a"}, true, Mode::printConfig, "a", "/g"},
        Case{{"a", "--print-config"}, true, Mode::printConfig, "a", std::nullopt},
        Case{{"--", "-odd name"}, true, Mode::run, "-odd name", std::nullopt},
        Case{{"--help"}, true, Mode::help, "", std::nullopt},
        Case{{"x", "--version"}, true, Mode::version, "", std::nullopt},
        Case{{}, false, Mode::run, "", std::nullopt},
        Case{{"--game-folder"}, false, Mode::run, "", std::nullopt},
        Case{{"--game-folder="}, false, Mode::run, "", std::nullopt},
        Case{{"a", "b"}, false, Mode::run, "", std::nullopt},
        Case{{"--frobnicate", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--stop-timeout", "1", "a"}, true, Mode::run, "a", std::nullopt, 1},
        Case{{"--stop-timeout=3600", "a"}, true, Mode::run, "a", std::nullopt, 3600},
        Case{{"--stop-timeout", "0", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--stop-timeout", "3601", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--stop-timeout", "-5", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--stop-timeout", "10s", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--stop-timeout=", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"a", "--stop-timeout"}, false, Mode::run, "", std::nullopt},
        Case{{"--socket", "/run/x.sock", "a"},
             true,
             Mode::run,
             "a",
             std::nullopt,
             std::nullopt,
             "/run/x.sock"},
        Case{{"--socket=/run/x.sock", "a"},
             true,
             Mode::run,
             "a",
             std::nullopt,
             std::nullopt,
             "/run/x.sock"},
        Case{{"a", "--socket"}, false, Mode::run, "", std::nullopt},
        Case{{"--socket=", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--no-log", "a"},
             true,
             Mode::run,
             "a",
             std::nullopt,
             std::nullopt,
             std::nullopt,
             true},
        Case{{"a", "--no-log", "--stop-timeout=5"},
             true,
             Mode::run,
             "a",
             std::nullopt,
             5,
             std::nullopt,
             true},
        Case{{"--no-log=yes", "a"}, false, Mode::run, "", std::nullopt},
        Case{{"--", "--no-log"}, true, Mode::run, "--no-log", std::nullopt}));

}  // namespace
}  // namespace corvane::headless

namespace corvane::headless {
namespace {

TEST(TimeScale, ANumberFromOneToTenThousand) {
    EXPECT_EQ(parseTimeScale("60"), 60.0);
    EXPECT_EQ(parseTimeScale("1"), 1.0);
    EXPECT_EQ(parseTimeScale("2.5"), 2.5);
    EXPECT_EQ(parseTimeScale("10000"), 10000.0);
    // The strings fail in different ways: 0.5 and 10001 lie outside the range, 60x and the one
    // with a leading space are not numbers from end to end, and nan compares false with both
    // bounds, so a test for too small or too large alone would let it pass.
    for (const char* refused : {"", "0", "0.5", "-3", "10001", "60x", " 60", "nan", "inf"})
        EXPECT_FALSE(parseTimeScale(refused)) << '"' << refused << '"';
}

}  // namespace
}  // namespace corvane::headless
