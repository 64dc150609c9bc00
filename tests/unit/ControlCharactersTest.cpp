#include "common/ControlCharacters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace corvane {
namespace {

struct Case {
    const char* name;
    std::string in;
    std::string console;   // consoleTextInto
    std::string controls;  // withoutControls
    std::string terminal;  // terminalSafe
};

class ControlCharactersTest : public ::testing::TestWithParam<Case> {};

TEST_P(ControlCharactersTest, ReplacesWhatCouldDriveATerminal) {
    const Case& c = GetParam();
    std::string console(c.in.size(), '\0');
    consoleTextInto(c.in.data(), c.in.size(), console.data());
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(withoutControls(c.in), c.controls);
    EXPECT_EQ(terminalSafe(c.in), c.terminal);
    // One for one, so counts and offsets over the text stay as they are.
    EXPECT_EQ(console.size(), c.in.size());
    EXPECT_EQ(withoutControls(c.in).size(), c.in.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharactersTest,
    ::testing::Values(
        Case{"PlainTextAndTab", "plain text\twith a tab\n", "plain text\twith a tab\n",
             "plain text\twith a tab\n", "plain text\twith a tab\n"},
        // A window title, a bell and a cleared screen in a player's name.
        Case{"TitleBellAndClear", "\x1b]0;OWNED\a\x1b[2JEvil", "?]0;OWNED??[2JEvil",
             "?]0;OWNED??[2JEvil", "?]0;OWNED??[2JEvil"},
        // A carriage return would let a line be overwritten when read with cat.
        Case{"CarriageReturn", "Evil\r> [auto-kick] kick 3\n", "Evil?> [auto-kick] kick 3\n",
             "Evil?> [auto-kick] kick 3\n", "Evil?> [auto-kick] kick 3\n"},
        Case{"NulDelAndOtherC0",
             std::string("a\0b\x7f"
                         "c\x01\x1f\v\f\b",
                         10),
             "a?b?c?????", "a?b?c?????", "a?b?c?????"},
        // C1 controls written as UTF-8: CSI (C2 9B), NEL (C2 85), the first and the last.
        Case{"C1AsUtf8",
             "\xc2\x9b"
             "2J\xc2\x85\xc2\x80\xc2\x9f",
             "??2J??????",
             "\xc2\x9b"
             "2J\xc2\x85\xc2\x80\xc2\x9f",
             "?2J???"},
        // Other UTF-8 text stays where only controls go; the console keeps 7-bit ASCII.
        Case{"OtherUtf8", "Caf\xc3\xa9 \xc2\xa0\xc2\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
             "Caf?? ???? ??? ????", "Caf\xc3\xa9 \xc2\xa0\xc2\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
             "Caf\xc3\xa9 \xc2\xa0\xc2\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
        // A lead byte at the very end, or before a byte that is no C1 control.
        Case{"LeadByteAtTheEnd", "x\xc2", "x?", "x\xc2", "x\xc2"},
        Case{"LeadByteBeforeEscape", "\xc2\x1b", "??", "\xc2?", "\xc2?"},
        Case{"Empty", "", "", "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The rule byte by byte, as the wide path must apply it.
char oneByte(char c, bool ascii) {
    const auto byte = static_cast<unsigned char>(c);
    if (ascii && byte > 127) return '?';
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) return '?';
    return c;
}

TEST(ControlCharacters, TheWidePathAgreesWithTheByteRuleAtEveryLengthAndAlignment) {
    std::mt19937 random(11);
    std::string pool(4096 + 64, '\0');
    for (char& c : pool) c = static_cast<char>(random() % 256);
    for (std::size_t offset = 0; offset < 32; ++offset) {
        for (std::size_t length = 0; length <= 200; ++length) {
            const std::string in = pool.substr(offset, length);
            std::string console(length, '\0');
            consoleTextInto(in.data(), length, console.data());
            std::string inPlace = in;
            replaceControls(inPlace.data(), inPlace.size());
            for (std::size_t i = 0; i < length; ++i) {
                ASSERT_EQ(console[i], oneByte(in[i], true)) << offset << " " << length << " " << i;
                ASSERT_EQ(inPlace[i], oneByte(in[i], false)) << offset << " " << length << " " << i;
            }
        }
    }
    // Every byte value at every place of two blocks of 32.
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < 64; ++at) {
            std::string in(64, 'x');
            in[at] = static_cast<char>(value);
            std::string console(64, '\0');
            consoleTextInto(in.data(), in.size(), console.data());
            std::string expected(64, 'x');
            expected[at] = oneByte(in[at], true);
            ASSERT_EQ(console, expected) << value << " at " << at;
            expected[at] = oneByte(in[at], false);
            ASSERT_EQ(withoutControls(in), expected) << value << " at " << at;
        }
    }
}

}  // namespace
}  // namespace corvane
