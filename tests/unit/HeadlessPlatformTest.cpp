#include "frontends/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace corvane::headless {
namespace {

struct Case {
    AlertRequest alert;
    std::string answer;
};

class HeadlessAnswerTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeadlessAnswerTest, ChangesNothingAndOpensNothing) {
    const auto& alert = GetParam().alert;
    const int choice = headlessAnswer(alert);
    ASSERT_GE(choice, 0);
    EXPECT_EQ(alert.buttons.at(static_cast<std::size_t>(choice)), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Alerts, HeadlessAnswerTest,
    ::testing::Values(
        Case{{"mohaab_server is not executable", "", {"Yes", "No", "Online help"}}, "No"},
        Case{{"More bots than players", "", {"Zero bots", "Never mind"}}, "Never mind"},
        Case{{"Server configuration changed", "", {"Yes", "No"}}, "No"},
        Case{{"Dedicated server executable missing", "", {"Online help", "Cancel"}}, "Cancel"},
        Case{{"This file is damaged", "", {"Cancel", "Online help"}}, "Cancel"},
        Case{{"Cannot launch the server", "", {"OK", "Online help"}}, "OK"},
        Case{{"This IP (1.2.3.4) will be banned", "", {"OK", "Cancel"}}, "OK"},
        Case{{"There are players connected", "", {"Cancel", "OK"}}, "OK"}));

TEST(HeadlessPlatform, AlertsAreOneLineOnStandardError) {
    MainLoop loop;
    std::FILE* errors = std::tmpfile();
    {
        OutputQueue queue(::fileno(errors));
        HeadlessPlatform platform(loop, queue);
        EXPECT_EQ(
            platform.runAlert({"This IP (1.2.3.4) will be banned",
                               "The player is named: x\nClick OK to ban this player immediately.",
                               {"OK", "Cancel"}}),
            0);
        ASSERT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
    std::rewind(errors);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, errors), nullptr);
    EXPECT_STREQ(line,
                 "alert: This IP (1.2.3.4) will be banned: The player is named: x Click OK to ban "
                 "this player immediately. [OK, Cancel] -> OK\n");
    std::fclose(errors);
}

TEST(MainLoop, RunsPostedWorkInOrderFromOtherThreadsUntilQuit) {
    MainLoop loop;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) loop.post([&seen, i] { seen.push_back(i); });
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace corvane::headless
