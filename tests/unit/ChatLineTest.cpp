#include "console/ChatLine.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ChatLine, NothingInTheTextCanStartASecondCommand) {
    EXPECT_EQ(chatLine("hello"), "say hello");
    EXPECT_EQ(chatLine("x;quit"), "say x,quit");
    EXPECT_EQ(chatLine("a \"b\" c"), "say a 'b' c");
    EXPECT_EQ(chatLine("line1\r\nquit"), "say line1quit");
    EXPECT_EQ(chatLine(""), "say ");
}

// A space between the two characters of every comment mark, found in the text itself:
// overlapping marks are all broken, and a mark a dropped line break would join is too.
TEST(ChatLine, EveryCommentMarkIsBrokenBySpaces) {
    EXPECT_EQ(chatSafe("see http://x"), "see http:/ /x");
    EXPECT_EQ(chatSafe("///"), "/ / /");
    EXPECT_EQ(chatSafe("/*/"), "/ * /");
    EXPECT_EQ(chatSafe("*/*"), "* / *");
    EXPECT_EQ(chatSafe("/**/"), "/ ** /");
    EXPECT_EQ(chatSafe("x/**/quit now"), "x/ ** /quit now");
    EXPECT_EQ(chatSafe("a/\n/b"), "a/ /b");
    EXPECT_EQ(chatSafe("a/\r\n*b"), "a/ *b");
    // Only the marks: other slashes and stars stay as typed.
    EXPECT_EQ(chatSafe("1/2 * 3 **bold** a/b/c"), "1/2 * 3 **bold** a/b/c");
    EXPECT_EQ(chatSafe("/ / /"), "/ / /");
    EXPECT_EQ(chatSafe(chatSafe("/*//*/")), chatSafe("/*//*/"));
}

}  // namespace
}  // namespace corvane
