#include "server/ChatLine.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ChatLine, NothingInTheTextCanStartASecondCommand) {
    EXPECT_EQ(chatLine("hello"), "say hello");
    EXPECT_EQ(chatLine("x;quit"), "say x,quit");
    EXPECT_EQ(chatLine("a \"b\" c"), "say a 'b' c");
    EXPECT_EQ(chatLine("line1\r\nquit"), "say line1quit");
    EXPECT_EQ(chatLine(""), "say ");
    // The engine treats "//" as a comment; it only shortens the chat line, so it stays.
    EXPECT_EQ(chatLine("see http://x"), "say see http://x");
}

}  // namespace
}  // namespace corvane
