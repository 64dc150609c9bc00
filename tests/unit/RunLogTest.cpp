#include "app/RunLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>

#include "FakeRun.h"
#include "Gate.h"
#include "RecordedLogEvents.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::int64_t evening = epochSeconds({{2024, 3, 9}, 21, 15, 0});

// Writes fail with writeError while it is set; they wait at the gate while it is closed.
class TestFiles : public LogFiles {
  public:
    std::atomic<int> writeError{0};
    test::Gate gate{test::Gate::Start::open};

    int write(int fd, std::string_view data, std::size_t& written) override {
        gate.pass();
        if (const int err = writeError.load()) {
            written = 0;
            return err;
        }
        return LogFiles::write(fd, data, written);
    }
};

class RunLogTest : public ::testing::Test, public test::RecordedLogEvents {
  protected:
    test::TempDir temp;
    test::FakeRun run;
    MemoryPreferenceStore prefs;
    VirtualClock clock;
    VirtualWallClock wall{evening};
    TestFiles files;
    std::string document;  // the document's path at the next run's start
    bool noLog = false;

    std::string base() const { return temp.path() + "/logs"; }
    std::string read(const std::string& relative) const {
        return test::readFile(base() + "/" + relative);
    }

    std::unique_ptr<RunLog> make() {
        return std::make_unique<RunLog>(
            run,
            RunLog::Seams{[this] { return runLogSettings(prefs, document, base(), noLog); },
                          [this] { return run.runStatus.phase; }},
            clock, wall, events(), files);
    }
    // What the log has been given is on disk (the last line may still be open).
    void written(const RunLog& log) {
        ASSERT_NE(log.current(), nullptr);
        ASSERT_TRUE(log.current()->waitUntilWritten(10s));
    }
};

TEST_F(RunLogTest, ARunIsLoggedFromItsStartToItsEndWithEverySentLineMarked) {
    document = temp.path() + "/Friday Night.corvanebrk";
    auto log = make();
    run.appendConsole("before the run\n");
    EXPECT_EQ(log->current(), nullptr);
    EXPECT_FALSE(fs::exists(base()));

    run.setPhase(RunPhase::starting);
    run.appendConsole("Launching...\nServer sta");
    wall.advance(2);
    run.appendConsole("rted\n");
    run.setPhase(RunPhase::running);
    run.sent("say hello", {CommandSource::Kind::window, {}});
    run.sent("status", {CommandSource::Kind::terminal, {}});
    run.sent("say Restart in 1 minute", {CommandSource::Kind::schedule, {}});
    run.sent("clientkick 3", {CommandSource::Kind::control, "uid 1000 pid 42"});
    run.sent("status", {CommandSource::Kind::supervision, {}});
    wall.advance(1);
    run.appendConsole("a very long line past the console's cap, which the console replaced");
    run.setPhase(RunPhase::quitting);
    run.setPhase(RunPhase::shuttingDown);
    run.appendConsole("\nServer has stopped\n");
    run.setPhase(RunPhase::idle);
    EXPECT_EQ(log->current(), nullptr);
    run.appendConsole("after the run\n");
    log.reset();

    EXPECT_EQ(read("Friday Night/2024-03-09.log"),
              "2024-03-09 21:15:00 Launching...\n"
              "2024-03-09 21:15:00 Server started\n"
              "2024-03-09 21:15:02 > say hello\n"
              "2024-03-09 21:15:02 > status\n"
              "2024-03-09 21:15:02 > [schedule] say Restart in 1 minute\n"
              "2024-03-09 21:15:02 > [ctl uid 1000 pid 42] clientkick 3\n"
              "2024-03-09 21:15:02 > [corvane] status\n"
              "2024-03-09 21:15:03 a very long line past the console's cap, which the console "
              "replaced\n"
              "2024-03-09 21:15:03 Server has stopped\n");
    EXPECT_EQ(opened(), std::vector<std::string>{base() + "/Friday Night/2024-03-09.log"});
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(run.sinkCount(), 0u);
    EXPECT_EQ(run.listenerCount(), 0u);
}

// The run tells its sinks at once and its listeners later, through the main thread's
// queue: the banner of a new run comes before the news of its start, and is its log's first
// line, with the time it came. Text while no run has begun is no run's.
TEST_F(RunLogTest, WhatARunShowsBeforeItsListenersHearOfItIsLoggedFirst) {
    auto log = make();
    run.appendConsole("between runs\n");
    run.runStatus.phase = RunPhase::starting;  // told later
    run.appendConsole("*** Corvane launching the server ***\n");
    wall.advance(1);
    run.sent("status", {CommandSource::Kind::supervision, {}});
    EXPECT_EQ(log->current(), nullptr);
    wall.advance(1);
    run.tell(RunChange::phase);
    ASSERT_NE(log->current(), nullptr);
    run.appendConsole("after the news\n");
    run.runStatus.phase = RunPhase::idle;
    run.appendConsole("the last words, before the listener hears of the end\n");
    run.tell(RunChange::phase);
    run.appendConsole("idle again\n");
    // A start the listener never heard of before it ended keeps nothing for the next run.
    run.runStatus.phase = RunPhase::starting;
    run.appendConsole("refused at once\n");
    run.runStatus.phase = RunPhase::idle;
    run.tell(RunChange::phase);
    run.tell(RunChange::phase);
    log.reset();
    EXPECT_EQ(read("Untitled/2024-03-09.log"),
              "2024-03-09 21:15:00 *** Corvane launching the server ***\n"
              "2024-03-09 21:15:01 > [corvane] status\n"
              "2024-03-09 21:15:02 after the news\n"
              "2024-03-09 21:15:02 the last words, before the listener hears of the end\n");
}

// With its log off a run keeps nothing of what it shows, however long it runs; what comes
// before its listeners hear of it is kept only until then.
TEST_F(RunLogTest, ARunWithItsLogOffKeepsNothingOfItsOutput) {
    noLog = true;
    auto log = make();
    run.runStatus.phase = RunPhase::starting;  // told later
    run.appendConsole("*** Corvane launching the server ***\n");
    EXPECT_GT(log->keptBytes(), 0u);
    run.tell(RunChange::phase);
    EXPECT_EQ(log->current(), nullptr);
    EXPECT_EQ(log->keptBytes(), 0u);
    const std::string chunk(16 * 1024 - 1, 'x');
    for (int i = 0; i < 64; ++i) run.appendConsole(chunk + "\n");
    run.sent("status", {CommandSource::Kind::supervision, {}});
    EXPECT_EQ(log->keptBytes(), 0u);
    run.setPhase(RunPhase::idle);
    log.reset();
    EXPECT_FALSE(fs::exists(base()));
}

// The preferences, the document and --no-log are read at each run's start.
TEST_F(RunLogTest, EachRunTakesTheSettingsInForceAtItsStart) {
    auto log = make();
    struct Run {
        std::string document;
        std::optional<std::string> days;
        bool noLog;
        std::string folder;  // empty: no log
    };
    const std::vector<Run> runs = {
        {"", std::nullopt, false, "Untitled"},
        {"/srv/docs/Weekend.corvanebrk", "0", false, ""},
        {"/srv/docs/Weekend.corvanebrk", "3", false, "Weekend"},
        {"/srv/docs/Weekend.corvanebrk", "3", true, ""},
    };
    int number = 0;
    for (const Run& r : runs) {
        ++number;
        SCOPED_TRACE(number);
        document = r.document;
        if (r.days) prefs.set("consoleLogDays", *r.days);
        noLog = r.noLog;
        run.setPhase(RunPhase::starting);
        // A change in the middle of a run counts from the next one.
        prefs.set("consoleLogDays", "0");
        document = "/elsewhere/Changed.corvanebrk";
        run.appendConsole("run " + std::to_string(number) + "\n");
        if (r.folder.empty()) {
            EXPECT_EQ(log->current(), nullptr);
        } else {
            written(*log);
            EXPECT_EQ(log->current()->folder(), base() + "/" + r.folder);
        }
        run.setPhase(RunPhase::idle);
        prefs.set("consoleLogDays", "14");
    }
    log.reset();
    EXPECT_EQ(read("Untitled/2024-03-09.log"), "2024-03-09 21:15:00 run 1\n");
    EXPECT_EQ(read("Weekend/2024-03-09.log"), "2024-03-09 21:15:00 run 3\n");
    EXPECT_FALSE(fs::exists(base() + "/Changed"));
}

TEST_F(RunLogTest, TheLimitsComeFromThePreferences) {
    struct Case {
        std::optional<std::string> days, megabytes;
        bool noLog;
        ConsoleLogLimits limits;
        bool enabled;
    };
    for (const Case& c : {
             Case{std::nullopt, std::nullopt, false, {14, 200}, true},
             Case{" 30 ", "1000", false, {30, 1000}, true},
             Case{"0", "200", false, {0, 200}, false},
             Case{"ten", "-5", false, {14, 200}, true},
             Case{"99999999", "99999999999", false, {36500, 1 << 20}, true},
             Case{"7", "50", true, {0, 50}, false},
         }) {
        MemoryPreferenceStore store;
        if (c.days) store.set("consoleLogDays", *c.days);
        if (c.megabytes) store.set("consoleLogMegabytes", *c.megabytes);
        const ConsoleLogSettings s = runLogSettings(store, "/d/Night.corvanebrk", "/l", c.noLog);
        EXPECT_EQ(s.limits.days, c.limits.days) << c.days.value_or("-");
        EXPECT_EQ(s.limits.megabytes, c.limits.megabytes) << c.megabytes.value_or("-");
        EXPECT_EQ(s.limits.enabled(), c.enabled);
        EXPECT_EQ(s.folder, "/l");
        EXPECT_EQ(s.stem, "Night");
    }
}

// A restart between two runs is one stretch of the log: what the console shows while it
// waits is kept too.
TEST_F(RunLogTest, ARestartKeepsTheLogOpen) {
    auto log = make();
    run.setPhase(RunPhase::running);
    const ConsoleLog* first = log->current();
    run.appendConsole("first run\n");
    run.setPhase(RunPhase::shuttingDown);
    run.setPhase(RunPhase::waitingToRestart);
    run.appendConsole("Restarting in 10 seconds\n");
    run.setPhase(RunPhase::starting);
    EXPECT_EQ(log->current(), first);
    run.appendConsole("second run\n");
    run.setPhase(RunPhase::idle);
    log.reset();
    EXPECT_EQ(read("Untitled/2024-03-09.log"),
              "2024-03-09 21:15:00 first run\n"
              "2024-03-09 21:15:00 Restarting in 10 seconds\n"
              "2024-03-09 21:15:00 second run\n");
}

// The disk fails: one notice for the console, the run's sinks return at once, and the log
// picks up again a minute later with the count of what it missed.
TEST_F(RunLogTest, AFailedWritePausesTheLogWithOneNoticeAndTheRunGoesOn) {
    auto log = make();
    run.setPhase(RunPhase::running);
    run.appendConsole("one\n");
    written(*log);
    files.writeError = ENOSPC;
    run.appendConsole("two\n");
    written(*log);
    run.sent("say three", {});
    run.appendConsole("four\n");
    written(*log);
    EXPECT_TRUE(log->current()->stats().paused);
    const std::string path = base() + "/Untitled/2024-03-09.log";
    EXPECT_EQ(notices(), std::vector<std::string>{"Console log paused: No space left on device (" +
                                                  path + ")"});
    files.writeError = 0;
    clock.advance(60s);
    run.appendConsole("five\n");
    written(*log);
    EXPECT_FALSE(log->current()->stats().paused);
    run.setPhase(RunPhase::idle);
    log.reset();
    EXPECT_EQ(read("Untitled/2024-03-09.log"),
              "2024-03-09 21:15:00 one\n"
              "2024-03-09 21:15:00 [19 bytes not logged]\n"  // two, say three, four
              "2024-03-09 21:15:00 five\n");
    EXPECT_EQ(notices().size(), 1u);
}

// The end of a run never waits for a stalled disk: the log is closed and left to finish.
TEST_F(RunLogTest, TheEndOfARunDoesNotWaitForTheDisk) {
    auto log = make();
    run.setPhase(RunPhase::running);
    run.appendConsole("first\n");
    written(*log);
    files.gate.close();
    run.appendConsole("stuck\n");
    ASSERT_TRUE(files.gate.reached(2));
    auto ended = std::async(std::launch::async, [&] {
        run.setPhase(RunPhase::idle);
        run.setPhase(RunPhase::starting);  // the next run starts beside the closing one
        run.appendConsole("next run\n");
        run.setPhase(RunPhase::idle);
    });
    const bool returned = ended.wait_for(30s) == std::future_status::ready;
    files.gate.open();
    ASSERT_TRUE(returned) << "the end of the run waited for the disk";
    log.reset();
    // The two logs wrote side by side, whole lines each.
    const std::string content = read("Untitled/2024-03-09.log");
    EXPECT_TRUE(content.starts_with("2024-03-09 21:15:00 first\n")) << content;
    EXPECT_EQ(content.size(), 3 * 20 + 6 + 6 + 9u) << content;
    EXPECT_NE(content.find("2024-03-09 21:15:00 stuck\n"), std::string::npos) << content;
    EXPECT_NE(content.find("2024-03-09 21:15:00 next run\n"), std::string::npos) << content;
}

}  // namespace
}  // namespace corvane
