/*
 * Takes LaunchController through launches that are refused, that fail, or that end soon after
 * starting, and checks the controls, alerts, files and session afterwards. launchGame() is used
 * where a running server or a held lock must refuse; the other launches call launchGameInit()
 * directly. A run goes on in a supervision thread that needs work done on the main thread, so a
 * test must drain the platform for the run to come to its end.
 */
#include "app/LaunchController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "LaunchParts.h"
#include "TempDir.h"
#include "common/WebAddresses.h"
#include "process/GameFolderLock.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class LaunchControllerTest : public ::testing::Test, public test::LaunchParts {
  protected:
    LaunchControllerTest() {
        // Enabled from the start, so a refused launch can be seen to leave the launch button
        // usable.
        for (const Outlet o : {outlet::launchButton, outlet::launchMenuItem}) {
            controls.setEnabled(o, true);
        }
    }
};

struct BotsCase {
    const char* bots;
    const char* maxPlayers;
    bool warns;
};

class BotsWarning : public LaunchControllerTest, public ::testing::WithParamInterface<BotsCase> {};

TEST_P(BotsWarning, WarnsWhenBotsFillTheServer) {
    controls.setText(outlet::botsLabel, GetParam().bots);
    set("maxPlayersLabel", GetParam().maxPlayers);
    launch.checkBotsValue();
    EXPECT_EQ(platform.alerts().size(), GetParam().warns ? 1u : 0u);
    // The check itself puts "0" in an empty bots field, so a number stands there afterwards.
    if (*GetParam().bots == '\0') {
        EXPECT_EQ(controls.text(outlet::botsLabel), "0");
    }
}

// The warning starts at equality: 8 bots for 8 places warn, 7 for 8 do not. A maximum of 0 gives
// no warning, even with 20 bots.
INSTANTIATE_TEST_SUITE_P(Cases, BotsWarning,
                         ::testing::Values(BotsCase{"8", "8", true}, BotsCase{"7", "8", false},
                                           BotsCase{"20", "0", false}, BotsCase{"", "8", false},
                                           BotsCase{"9", "8", true}));

TEST_F(LaunchControllerTest, ZeroBotsEmptiesBothBotsFields) {
    controls.setText(outlet::botsLabel, "8");
    set("maxPlayersLabel", "8");
    // Choosing this button must reset both botsLabel and manSetBotsLabel, or the two would show
    // different counts.
    platform.answerAlerts({"Zero bots"});
    launch.checkBotsValue();
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.title, "More bots than players");
    EXPECT_EQ(platform.alerts()[0].request.message,
              "The amount of bots (8) is equal to, or bigger than the maximum amount of players "
              "(8). Your server will be FULL with bots and no additional players will be able to "
              "join.");
    EXPECT_EQ(controls.text(outlet::botsLabel), "0");
    EXPECT_EQ(controls.text(outlet::manSetBotsLabel), "0");
}

// Another run holds the folder's lock (its server may run under any name): the launch is
// refused, names the holder, and leaves that run's file alone.
TEST_F(LaunchControllerTest, AnotherRunsLockRefusesTheLaunchNamingItsHolder) {
    makeMainFolder();
    test::writeFile(dir.file("main/corvanebrk.cfg"), "another run's\n");
    // Stays in scope to the end, because the lock is let go with its object and the last check
    // relies on it being held.
    LockAttempt other = takeGameFolderLock(dir.path());
    ASSERT_EQ(other.outcome, LockAttempt::Outcome::taken);
    // Not the name that the next test uses for a running server, so the lock alone has to refuse
    // the launch.
    processes.setNames({"ioq3ded"});
    launch.launchGame();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Cannot launch the server"));
    EXPECT_EQ(platform.alerts()[0].request.message,
              "The dedicated server process is already running. Please quit the process."
              "\nProcess " +
                  std::to_string(::getpid()));  // the test's table tells no executable
    EXPECT_EQ(test::readFile(dir.file("main/corvanebrk.cfg")), "another run's\n");
    EXPECT_FALSE(launch.runInProgress());
    EXPECT_EQ(launch.session().lockedGameFolder(), "");
    EXPECT_EQ(takeGameFolderLock(dir.path()).outcome, LockAttempt::Outcome::heldByAnother);
}

TEST_F(LaunchControllerTest, ARunningServerAnywhereRefusesTheLaunchAndChangesNothing) {
    processes.setNames({"mohaab_server"});
    platform.answerAlerts({"Online help"});
    launch.launchGame();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Cannot launch the server"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(helpPageUrl(HelpTopic::quitting)));
    EXPECT_TRUE(controls.enabled(outlet::launchButton));
    EXPECT_FALSE(launch.runInProgress());
    // No time passed on the test clock: the refusal comes before any pause of the launch.
    EXPECT_EQ(clock.elapsed().count(), 0.0);
}

TEST_F(LaunchControllerTest, AFileThatCannotBeWrittenAlertsAndReturnsToIdle) {
    // No "main" folder in the game folder.
    launch.launchGameInit();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Cannot launch the server"));
    EXPECT_EQ(platform.alerts()[0].request.message,
              "The server configuration file could not be saved.");
    // What launching switched over must be switched back, or the user could neither launch again
    // nor open a file.
    EXPECT_TRUE(controls.enabled(outlet::launchButton));
    EXPECT_TRUE(controls.enabled(outlet::fileOpenMenuItem));
    EXPECT_FALSE(controls.enabled(outlet::stopMenuItem));
    EXPECT_FALSE(controls.animating(outlet::spinner));
    EXPECT_FALSE(launch.runInProgress());
    EXPECT_FALSE(launch.session().myTask);
    // The banner came first; the main thread never paused (the launch's pause belongs to
    // the supervision thread, which never started).
    EXPECT_TRUE(controls.text(outlet::theText)
                    .starts_with("MoH:Breakthrough server run by Corvane - Breakthrough.\n"));
    EXPECT_DOUBLE_EQ(clock.elapsed().count(), 0.0);
}

TEST_F(LaunchControllerTest, ASecondLaunchDuringARunDoesNothing) {
    makeMainFolder();
    // A server that never starts: the run goes straight to its shutdown sequence, which
    // needs the main thread for nothing but the badge and the window.
    launch.launchGameInit();
    ASSERT_TRUE(launch.runInProgress());
    const std::size_t alerts = platform.alerts().size();
    launch.launchGameInit();  // at once, before the supervision thread ends the run
    EXPECT_EQ(platform.alerts().size(), alerts);
    // The run's end needs work done on this thread, so each turn drains what has been posted. The
    // loop gives up after 2000 turns of at least 1 ms, so after two seconds or more.
    for (int i = 0; i < 2000 && launch.runInProgress(); ++i) {
        platform.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(launch.runInProgress());
    EXPECT_TRUE(controls.enabled(outlet::launchButton));
    EXPECT_EQ(controls.text(outlet::statusMessage), "The server is not running.");
    struct stat st {};
    EXPECT_NE(stat(dir.file("main/corvanebrk.cfg").c_str(), &st), 0);  // deleted
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// What the run's console sinks are told, as the console log and the headless program's
// standard output are; told on the writer's thread.
class RecordedConsole final : public ConsoleSink {
  public:
    void consoleText(std::string_view text, bool replaced) override {
        // The writer's thread appends while the test's thread reads, so both take the mutex.
        std::lock_guard lock(mutex_);
        // Here replaced means that text stands for the whole console so far, not for an addition
        // to it.
        if (replaced) text_.clear();
        text_.append(text);
    }
    void lineSent(std::string_view, const CommandSource&) override {}
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

// Counts overlapping finds too, as the search moves on by one character: "aa" is found twice in
// "aaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(LaunchControllerTest, TheConsoleNamesTheSettingsTheFileChangedNeverTheirValues) {
    makeMainFolder();
    set("setRconPass", "hun\"ter22");
    set("serverLocation", "Caen\r\nFrance");
    std::string file;
    // The file is gone once the run has ended, so its text is copied as the process is made. The
    // second launch overwrites the copy.
    launch.makeServerProcess = [&](const ChildSpec& what, ChildProcess::PostToMain post) {
        file = test::readFile(dir.file("main/corvanebrk.cfg"));  // before the run removes it
        return std::make_shared<ChildProcess>(what, std::move(post));
    };
    RecordedConsole recorded;
    launch.run().addConsoleSink(&recorded);
    // An ASSERT in a lambda leaves the lambda only, so the test itself goes on after a run that
    // did not end in time.
    const auto runOnce = [&] {
        launch.launchGameInit();
        // The stand-in is no server here: the file is no executable, so the run ends at once.
        ASSERT_TRUE(
            platform.drainUntil([&] { return !launch.runInProgress(); }, std::chrono::seconds(10)));
    };
    runOnce();

    // The file keeps its safe form.
    EXPECT_THAT(file, HasSubstr("seta rconPassword \"hunter22\"\n"));
    EXPECT_THAT(file, HasSubstr("sets \"Location\" \"CaenFrance\"\n"));
    const std::string notice =
        "\nSettings changed on their way to the server: Location (serverLocation), Remote "
        "console password (setRconPass). Double quotes and line breaks cannot reach the "
        "server: they are left out of corvanebrk.cfg.\n";
    // The text control and the recorded sink must agree. "ter22" is looked for by itself because
    // it is the tail both of the value as typed, hun"ter22, and of the value as written, hunter22.
    for (const std::string& console : {controls.text(outlet::theText), recorded.text()}) {
        EXPECT_EQ(occurrences(console, notice), 1u) << console;
        EXPECT_THAT(console, Not(HasSubstr("hunter22")));
        EXPECT_THAT(console, Not(HasSubstr("ter22")));
        EXPECT_THAT(console, Not(HasSubstr("Caen")));
    }

    // Mended, the next launch says nothing of it.
    set("setRconPass", "hunter22");
    set("serverLocation", "Caen, France");
    runOnce();
    EXPECT_THAT(file, HasSubstr("seta rconPassword \"hunter22\"\n"));
    EXPECT_THAT(controls.text(outlet::theText), Not(HasSubstr("Settings changed")));
    // The recorder held the first notice until this launch, so the check passes only if the launch
    // replaced the console's text.
    EXPECT_THAT(recorded.text(), Not(HasSubstr("Settings changed")));
    // recorded is a local and goes before the fixture's launch does, so it must be taken off
    // first.
    launch.run().removeConsoleSink(&recorded);
}

TEST_F(LaunchControllerTest, TheLaunchsSignOnRunsOffTheMainThreadAndTheProcessStartsAfterIt) {
    makeMainFolder();
    set("showInCorvaneServerList", "1");
    set("isOnlineServer", "1");
    std::mutex mutex;
    std::condition_variable changed;
    bool answer = false, signingOn = false;
    std::vector<std::string> steps;
    // Plays a list that has not answered: it says that it was reached, then waits for the test's
    // leave. On the main thread this would hang the test, since the leave is given further down on
    // that same thread.
    launch.corvaneServerSignOn = [&] {
        std::unique_lock lock(mutex);
        signingOn = true;
        changed.notify_all();
        changed.wait(lock, [&] { return answer; });
        steps.push_back("sign-on answered");
    };
    launch.makeServerProcess = [&](const ChildSpec& what, ChildProcess::PostToMain post) {
        std::lock_guard lock(mutex);
        steps.push_back("process made");
        return std::make_shared<ChildProcess>(what, std::move(post));
    };
    launch.launchGameInit();  // returns while the list has not answered
    {
        std::unique_lock lock(mutex);
        // The predicate covers a sign-on that was reached before this wait began, whose notice
        // would otherwise be missed.
        changed.wait(lock, [&] { return signingOn; });
    }
    platform.drain();
    EXPECT_TRUE(launch.runInProgress());
    // There is no process while the list is still being asked, though the run already counts as in
    // progress and the launch and file controls are barred.
    EXPECT_FALSE(launch.session().myTask);
    for (const Outlet o : {outlet::launchButton, outlet::launchMenuItem, outlet::fileNewMenuItem,
                           outlet::fileOpenMenuItem, outlet::fileRecentMenuItem,
                           outlet::saveMenuItem, outlet::saveAsMenuItem}) {
        EXPECT_FALSE(controls.enabled(o)) << o;
    }
    EXPECT_TRUE(controls.visible(outlet::managementWindow));
    EXPECT_TRUE(controls.animating(outlet::manSpinner));
    EXPECT_EQ(controls.text(outlet::manServerStatus), "Launching the server...");
    {
        // Held only for the change: the waiting sign-on needs the mutex to wake and the process
        // hook needs it to record its step, so draining under it would block the launch.
        std::lock_guard lock(mutex);
        answer = true;
    }
    changed.notify_all();
    ASSERT_TRUE(platform.drainUntil([&] { return launch.session().myTask != nullptr; },
                                    std::chrono::seconds(10)));
    // Saving is barred only until the process object exists, not for the whole run.
    EXPECT_TRUE(controls.enabled(outlet::saveMenuItem));
    EXPECT_TRUE(controls.enabled(outlet::saveAsMenuItem));
    {
        std::lock_guard lock(mutex);
        EXPECT_THAT(steps, ElementsAre("sign-on answered", "process made"));
    }
    // The stand-in is no server here: the file is no executable, so the run ends at once.
    ASSERT_TRUE(
        platform.drainUntil([&] { return !launch.runInProgress(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace corvane
