/*
 * Runs normaliseServerMessages over a table of texts, then checks that a second pass changes
 * nothing.
 */
#include "settings/ServerMessages.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// GoogleTest makes name part of the test's name, so it must be unique and free of spaces and
// punctuation.
struct Case {
    const char* name;
    std::string text;
    std::string expected;
};

class NormaliseServerMessagesTest : public ::testing::TestWithParam<Case> {};

TEST_P(NormaliseServerMessagesTest, Normalises) {
    EXPECT_EQ(normaliseServerMessages(GetParam().text), GetParam().expected);
}

// Double line feeds shrink to one and a missing final one is added, but text of line feeds alone
// becomes empty. Tabs, carriage returns and outer spaces survive.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormaliseServerMessagesTest,
    ::testing::Values(Case{"LinkAndEuro", "see x://y\n\n5\xE2\x82\xAC", "see x:/ /y\n5EUR\n"},
                      Case{"OnlyLineFeeds", "\n\n", ""},
                      Case{"AllSigns", "\xC2\xA3 \xC2\xA9 \xC2\xAE \xE2\x84\xA2",
                           "GBP (C) (R) (TM)\n"},
                      Case{"KeepsOtherCharacters", " a\tb\r\n\xC3\xA9 ", " a\tb\r\n\xC3\xA9 \n"},
                      Case{"RepeatedLink", "a://b://c", "a:/ /b:/ /c\n"},
                      Case{"AlreadyNormalised", "one\ntwo\n", "one\ntwo\n"}),
    [](const auto& info) { return info.param.name; });

// The first pass gives "a:/ /b", then "EUR x", each ending in one line feed; no "://" is left to
// split again.
TEST(NormaliseServerMessages, IsIdempotent) {
    const std::string once = normaliseServerMessages("a://b\n\n\xE2\x82\xAC x\n");
    EXPECT_EQ(normaliseServerMessages(once), once);
}

}  // namespace
}  // namespace corvane
