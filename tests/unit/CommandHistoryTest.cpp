/*
 * Checks a history of sent commands that is walked with older() and newer(). The first older()
 * keeps the text being typed, and newer() gives it back after the newest entry; record() ends the
 * walk.
 */
#include "app/CommandHistory.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(CommandHistory, UpWalksBackAndDownReturnsToWhatWasTyped) {
    CommandHistory h;
    h.record("/status");
    h.record("hello all");
    EXPECT_EQ(h.older("half typed").text, "hello all");
    EXPECT_EQ(h.older("ignored while browsing").text, "/status");
    EXPECT_FALSE(h.older("").changed);  // the oldest stays
    EXPECT_EQ(h.newer().text, "hello all");
    const auto back = h.newer();
    EXPECT_TRUE(back.changed);
    EXPECT_EQ(back.text, "half typed");
    EXPECT_FALSE(h.newer().changed);
}

TEST(CommandHistory, EmptyAndRepeatedCommandsAreNotKept) {
    CommandHistory h;
    EXPECT_FALSE(h.older("x").changed);
    h.record("");
    h.record("/map dm/mohdm1");
    h.record("/map dm/mohdm1");
    EXPECT_EQ(h.size(), 1u);
    h.record("/status");
    // Only the latest entry counts as a repeat, so the list now reads map, status, map.
    h.record("/map dm/mohdm1");  // not the one just before: kept again
    EXPECT_EQ(h.size(), 3u);
}

TEST(CommandHistory, KeepsTheLastFiftyAndSendingEndsBrowsing) {
    CommandHistory h;
    for (int i = 0; i < 60; ++i) h.record("c" + std::to_string(i));
    EXPECT_EQ(h.size(), CommandHistory::capacity);
    std::string oldest;
    // Walks back until older() reports no change. Of c0 to c59 the last fifty remain, so the walk
    // ends at c10.
    for (CommandHistory::Recall r = h.older(""); r.changed; r = h.older("")) oldest = r.text;
    EXPECT_EQ(oldest, "c10");
    h.record("new");
    EXPECT_EQ(h.older("").text, "new");
}

}  // namespace
}  // namespace corvane
