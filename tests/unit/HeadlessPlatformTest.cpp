/*
 * Tests how the headless program answers alerts by itself, what it writes to standard error, and
 * how MainLoop orders work. A temporary file stands in for standard error: HeadlessPlatform hands
 * its lines to an OutputQueue on that file's descriptor, and the test flushes the queue before it
 * reads the file back.
 */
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
    // Stops here on a negative index, which the cast below would turn into a huge one.
    ASSERT_GE(choice, 0);
    EXPECT_EQ(alert.buttons.at(static_cast<std::size_t>(choice)), GetParam().answer);
}

// notExecutable and executableMissing get the button that declines the repair or the help page;
// banConfirmation goes ahead, since its OK confirms the ban.
INSTANTIATE_TEST_SUITE_P(Alerts, HeadlessAnswerTest,
                         ::testing::Values(Case{{AlertKind::notExecutable, ""}, "No"},
                                           Case{{AlertKind::moreBotsThanPlayers, ""}, "Never mind"},
                                           Case{{AlertKind::configurationChanged, ""}, "No"},
                                           Case{{AlertKind::executableMissing, ""}, "Cancel"},
                                           Case{{AlertKind::damagedFile, ""}, "Cancel"},
                                           Case{{AlertKind::cannotLaunch, ""}, "OK"},
                                           Case{{AlertKind::banConfirmation, "", "1.2.3.4"}, "OK"},
                                           Case{{AlertKind::playersConnected, ""}, "OK"}));

TEST(HeadlessPlatform, AlertsAreOneLineOnStandardError) {
    MainLoop loop;
    std::FILE* errors = std::tmpfile();
    {
        OutputQueue queue(::fileno(errors));
        HeadlessPlatform platform(loop, queue);
        EXPECT_EQ(
            platform.runAlert({AlertKind::banConfirmation,
                               "The player is named: x\nClick OK to ban this player immediately.",
                               "1.2.3.4"}),
            0);
        // The file may be read only after this: until the queue has flushed, lines can still be
        // waiting in it.
        ASSERT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
    // The stream and the queue share one file offset, which stands at the end after the writes.
    std::rewind(errors);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, errors), nullptr);
    EXPECT_STREQ(line,
                 "alert: This IP (1.2.3.4) will be banned: The player is named: x Click OK to ban "
                 "this player immediately. [OK, Cancel] -> OK\n");
    std::fclose(errors);
}

// Every line on standard error goes through report: a player's name there, in a ban's
// question or a log line, cannot retitle or clear the administrator's terminal.
TEST(HeadlessPlatform, NoControlCharacterOfAPlayersNameReachesStandardError) {
    // The bytes c2 9b are U+009B in UTF-8, the one-character form of ESC [. The literal is split
    // after them because a hex escape takes in the hex digits that follow, here the 2.
    const std::string evil =
        "\x1b]0;OWNED\a\x1b[2J\xc2\x9b"
        "2JEvil\r";
    MainLoop loop;
    std::FILE* errors = std::tmpfile();
    {
        OutputQueue queue(::fileno(errors));
        HeadlessPlatform platform(loop, queue);
        platform.runAlert({AlertKind::banConfirmation, "The player is named: " + evil, "1.2.3.4"});
        platform.systemLog("BANNED: " + evil + " 1.2.3.4");
        platform.report("Kicked: " + evil + "\tCaf\xc3\xa9");
        ASSERT_TRUE(queue.flushUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
    std::rewind(errors);
    std::string text;
    char chunk[512];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, errors)) text.append(chunk, n);
    std::fclose(errors);
    const std::string shown = "?]0;OWNED??[2J?2JEvil";
    // In the alert the final carriage return becomes a space, hence two spaces before the bracket;
    // in the log and report lines it becomes a question mark. The two bytes of U+009B give a
    // single question mark, while the tab and the accented letter survive.
    EXPECT_EQ(text, "alert: This IP (1.2.3.4) will be banned: The player is named: " + shown +
                        "  [OK, Cancel] -> OK\n"
                        "log: BANNED: " +
                        shown +
                        "? 1.2.3.4\n"
                        "Kicked: " +
                        shown + "?\tCaf\xc3\xa9\n");
}

TEST(MainLoop, RunsPostedWorkInOrderFromOtherThreadsUntilQuit) {
    MainLoop loop;
    std::vector<int> seen;
    std::thread poster([&] {
        // i is captured by value because the work can run after the loop has moved on. seen needs
        // no lock: the work runs on the thread that calls run(), which is also the one that reads
        // it.
        for (int i = 0; i < 100; ++i) loop.post([&seen, i] { seen.push_back(i); });
        // Quit is posted as work too, so the hundred items before it run first.
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace corvane::headless
