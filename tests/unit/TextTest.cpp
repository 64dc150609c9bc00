#include "common/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/WebAddresses.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

TEST(Text, SplittingKeepsOrDropsEmptyPieces) {
    EXPECT_THAT(splitKeepingEmpty("a  b", " "), ElementsAre("a", "", "b"));
    EXPECT_THAT(splitKeepingEmpty("", " "), ElementsAre(""));
    EXPECT_THAT(splitKeepingEmpty("x\n", "\n"), ElementsAre("x", ""));
    EXPECT_THAT(splitWords(" 1.2.3.4  5.6.7.8 "), ElementsAre("1.2.3.4", "5.6.7.8"));
    EXPECT_TRUE(splitWords("").empty());
}

TEST(Text, CharacterConversions) {
    EXPECT_EQ(codePointCount("\xE2\x82\xAC"
                             "a\xFF"),
              3u);
    EXPECT_EQ(toAsciiLossy("caf\xC3\xA9 \xE2\x82\xAC\xFF."), "caf? ??.");
    EXPECT_EQ(toLatin1Lossy("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 ?");
    // An overlong encoding of "/" is not a slash.
    EXPECT_EQ(toAsciiLossy("\xC0\xAF"), "??");
}

TEST(VirtualClock, TimePassesOnlyWhenSomeoneSleeps) {
    VirtualClock clock;
    const TimePoint start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.sleepFor(Duration(0.25));
    clock.sleepFor(Duration(30));
    EXPECT_DOUBLE_EQ((clock.now() - start).count(), 30.25);
}

TEST(WebAddresses, HelpPagesAndHostNames) {
    EXPECT_EQ(helpPageUrl("https://x.org", HelpTopic::fileDamaged),
              "https://x.org/index.php?view=article&catid=31%3Ageneral&id=61%3Afile-damaged"
              "&option=com_content&Itemid=41");
    EXPECT_EQ(hostOf("https://www.corvane.org"), "www.corvane.org");
    EXPECT_EQ(hostOf("http://127.0.0.1:8080/x"), "127.0.0.1:8080");
}

}  // namespace
}  // namespace corvane
