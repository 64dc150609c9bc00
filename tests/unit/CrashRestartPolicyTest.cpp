/*
 * Checks the policy that decides, when a server run ends or a relaunch fails, whether to restart
 * after a back-off, give up or do nothing. It is handed the time and the settings with each event,
 * so the tests drive it in virtual time: Runs advances a clock, reports the crash and acts on the
 * answer. Two measures work side by side: a back-off that grows with quick failures, and a sliding
 * window whose count is held against the limit. The remaining tests cover reading the settings,
 * describing wait statuses and the exact messages.
 */
#include "schedule/CrashRestartPolicy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "common/Clock.h"

namespace corvane {
namespace {

using Action = CrashRestartDecision::Action;
using Launch = CrashRestartPolicy::Launch;

// Builds the status word that wait() reports for a normal exit, with the code in the second byte:
// exitStatus(1) is 256.
int exitStatus(int code) {
    return W_EXITCODE(code, 0);
}

// Runs one server after another in virtual time, each ending in a crash after `lasted`, and
// follows the policy's answers as the supervision will.
class Runs {
  public:
    // Begins with a launch by the administrator, so the policy has a run to end. The settings go
    // along with each call, so a change made through settings() counts from the next crash.
    explicit Runs(CrashRestartSettings settings = {true, 5, 10}) : settings_(settings) {
        policy.runStarted(clock.now(), Launch::byAdministrator);
    }

    // The current run crashes after `lasted`; on a restart, the next run starts after the
    // back-off.
    CrashRestartDecision crashAfter(Duration lasted, int status = W_EXITCODE(1, 0)) {
        clock.advance(lasted);
        return follow(policy.runEnded(ServerEnd::crashed(status), clock.now(), settings_));
    }

    // The unattended launch is refused.
    CrashRestartDecision refused() {
        return follow(
            policy.relaunchFailed("a process is already running", clock.now(), settings_));
    }

    CrashRestartSettings& settings() { return settings_; }

    VirtualClock clock;
    CrashRestartPolicy policy;
    bool startsNext = true;  // false: the next relaunch is refused, not started

  private:
    CrashRestartDecision follow(CrashRestartDecision decision) {
        // Within follow only a restart moves the clock or begins a run. After giveUp or none, a
        // test that wants another run must call runStarted itself.
        if (decision.action == Action::restart) {
            clock.advance(decision.delay);
            if (startsNext) policy.runStarted(clock.now(), Launch::unattended);
        }
        return decision;
    }

    CrashRestartSettings settings_;
};

TEST(CrashRestartSettings, ReadFromTheDocumentClampedAndDefaulted) {
    struct Case {
        const char *onCrash, *limit, *window;
        bool enabled;
        int expectedLimit, expectedWindow;
    };
    // Only "1" turns restarts on. Leading spaces and a sign are taken, and reading stops at the
    // first character that is no digit: "15m" gives 15. Without digits the default is used, 5 or
    // 10. Other numbers are clamped to 0..100 and 1..1440, even 99999999999, which does not fit an
    // int.
    const Case cases[] = {
        {"1", "5", "10", true, 5, 10},
        {"0", "5", "10", false, 5, 10},
        {"1", "0", "1", true, 0, 1},
        {"1", "-3", "-1", true, 0, 1},
        {"", "", "", false, 5, 10},
        {"2", "7 ", " 30", false, 7, 30},
        {"yes", "abc", "15m", false, 5, 15},
        {"1", "100", "1440", true, 100, 1440},
        {"1", "101", "1441", true, 100, 1440},
        {"1", "99999999999", "0", true, 100, 1},
        {"1", "+4", "-", true, 4, 10},
    };
    for (const Case& c : cases) {
        const auto s = CrashRestartSettings::fromDocument(c.onCrash, c.limit, c.window);
        EXPECT_EQ(s.enabled, c.enabled) << c.onCrash;
        EXPECT_EQ(s.limit, c.expectedLimit) << c.limit;
        EXPECT_EQ(s.windowMinutes, c.expectedWindow) << c.window;
    }
}

// What the run says of a number it did not take as it stands.
TEST(CrashRestartSettings, NotesSayWhatWasUsedInstead) {
    struct Case {
        std::string limit, window;
        std::vector<std::string> notes;
    };
    // A note is due when no number could be read or the one read was clamped: "7 " and "15m" pass
    // silently, while "2000m" is quoted with its unit and becomes 1440. An empty value is shown as
    // two quotes, and 60 characters are cut to 40 and three dots.
    const Case cases[] = {
        {"5", "10", {}},
        {"7 ", "15m", {}},
        {"0", "1", {}},
        {"abc",
         "abc",
         {"restartLimit abc is not a number of restarts: 5 is used.",
          "restartWindow abc is not a number of minutes: 10 is used."}},
        {"",
         "",
         {"restartLimit \"\" is not a number of restarts: 5 is used.",
          "restartWindow \"\" is not a number of minutes: 10 is used."}},
        {"-1",
         "0",
         {"restartLimit -1 is out of range (0 to 100 restarts): 0 is used.",
          "restartWindow 0 is out of range (1 to 1440 minutes): 1 is used."}},
        {"250",
         "2000m",
         {"restartLimit 250 is out of range (0 to 100 restarts): 100 is used.",
          "restartWindow 2000m is out of range (1 to 1440 minutes): 1440 is used."}},
        {"5",
         std::string(60, 'x'),
         {"restartWindow " + std::string(40, 'x') + "... is not a number of minutes: 10 is used."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restartNumberNotes(c.limit, c.window), c.notes) << c.limit << " " << c.window;
    }
}

TEST(CrashRestartPolicy, BackOffDoublesFromFiveSecondsToSixty) {
    // The limit of 100 keeps giving up out of the way: the seven crashes fall within one window,
    // and a limit of 5 would stop at the sixth. After 40 the doubled delay would be 80, so it is
    // held at 60.
    Runs runs({true, 100, 10});
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i) delays.push_back(runs.crashAfter(Duration(30)).delay.count());
    EXPECT_EQ(delays, (std::vector<double>{5, 10, 20, 40, 60, 60, 60}));
}

TEST(CrashRestartPolicy, RunOfTenMinutesResetsTheBackOff) {
    struct Case {
        double lasted;
        double delay;
    };
    // After 5, 10 and 20 s of back-off the next would be 40 s.
    for (const Case c : {Case{599, 40}, Case{600, 5}, Case{3600, 5}}) {
        Runs runs({true, 100, 10});
        for (int i = 0; i < 3; ++i) runs.crashAfter(Duration(1));
        const auto decision = runs.crashAfter(Duration(c.lasted));
        // Ten minutes exactly is long enough: a run of 599 s goes on to 40, one of 600 s goes back
        // to 5. The crash after that gets 10 following 5, while the 80 following 40 is capped at
        // 60.
        EXPECT_EQ(decision.delay.count(), c.delay) << c.lasted;
        // Doubling starts again from there.
        EXPECT_EQ(runs.crashAfter(Duration(1)).delay.count(), std::min(60.0, c.delay * 2))
            << c.lasted;
    }
}

TEST(CrashRestartPolicy, FailedRelaunchesFollowTheBackOffAndCount) {
    Runs runs({true, 5, 10});
    runs.startsNext = false;
    const auto first = runs.crashAfter(Duration(30));
    EXPECT_EQ(first.delay.count(), 5);
    const auto second = runs.refused();
    EXPECT_EQ(second.action, Action::restart);
    EXPECT_EQ(second.delay.count(), 10);
    EXPECT_EQ(second.restartNumber, 2);
    EXPECT_EQ(second.message,
              "The restart failed (a process is already running): trying again in 10 s "
              "(restart 2 of 5).");
    runs.startsNext = true;
    // The flag takes effect in follow, so this call still reports a refusal, the third event; what
    // differs is that the relaunch after it starts a run, which crashAfter can then end.
    EXPECT_EQ(runs.refused().delay.count(), 20);
    // A run that starts and crashes soon carries on doubling.
    const auto fourth = runs.crashAfter(Duration(30));
    EXPECT_EQ(fourth.delay.count(), 40);
    EXPECT_EQ(fourth.restartNumber, 4);
    EXPECT_EQ(runs.policy.restarts(), 4);
}

TEST(CrashRestartPolicy, ExactlyTheLimitIsRestartedOneMoreGivesUp) {
    for (const int limit : {0, 1, 5, 12}) {
        SCOPED_TRACE(limit);
        // Such short runs keep all the crashes in the window: with limit 12 the back-offs come to
        // 555 s and the runs between crashes to 12 s, so the last crash is 567 s after the first,
        // within 600.
        Runs runs({true, limit, 10});
        for (int n = 1; n <= limit; ++n) {
            const auto decision = runs.crashAfter(Duration(1));
            ASSERT_EQ(decision.action, Action::restart);
            EXPECT_EQ(decision.restartNumber, n);
            EXPECT_EQ(decision.limit, limit);
        }
        const auto last = runs.crashAfter(Duration(1));
        EXPECT_EQ(last.action, Action::giveUp);
        EXPECT_EQ(last.count, limit + 1);
        const std::string times = limit == 0 ? "once" : std::to_string(limit + 1) + " times";
        EXPECT_EQ(last.message, "The server crashed " + times + " in 10 minutes: not restarted.");
        EXPECT_TRUE(runs.policy.gaveUp());
        EXPECT_EQ(runs.policy.restarts(), limit);
    }
}

// Crashes and relaunches that could not start are counted apart in the give-up's words.
TEST(CrashRestartPolicy, GivingUpTellsCrashesFromFailedRestarts) {
    Runs runs({true, 5, 10});
    runs.crashAfter(Duration(30));
    runs.crashAfter(Duration(30));
    runs.startsNext = false;
    // startsNext is already false, so the restart granted for this third crash is the first to
    // fail. Three crashes and two refusals use up the five restarts; the third refusal is the
    // sixth event.
    runs.crashAfter(Duration(30));
    runs.refused();
    runs.refused();
    const auto last = runs.refused();
    ASSERT_EQ(last.action, Action::giveUp);
    EXPECT_EQ(last.crashes, 3);
    EXPECT_EQ(last.failedRestarts, 3);
    EXPECT_EQ(last.message,
              "The server crashed 3 times and could not be started again 3 times in 10 minutes: "
              "not restarted.");
}

TEST(CrashRestartPolicy, SixQuickCrashesWithTheDefaults) {
    Runs runs(CrashRestartSettings::fromDocument("1", "5", "10"));
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(runs.crashAfter(Duration(2)).message);
    EXPECT_LT(runs.clock.elapsed().count(), 5 * 60);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "The server ended (exit status 1): restarting in 5 s (restart 1 of 5).",
                         "The server ended (exit status 1): restarting in 10 s (restart 2 of 5).",
                         "The server ended (exit status 1): restarting in 20 s (restart 3 of 5).",
                         "The server ended (exit status 1): restarting in 40 s (restart 4 of 5).",
                         "The server ended (exit status 1): restarting in 60 s (restart 5 of 5).",
                         "The server crashed 6 times in 10 minutes: not restarted.",
                     }));
}

TEST(CrashRestartPolicy, GivenUpStaysStoppedUntilTheAdministratorLaunches) {
    Runs runs({true, 1, 10});
    runs.crashAfter(Duration(1));
    ASSERT_EQ(runs.crashAfter(Duration(1)).action, Action::giveUp);
    // Having given up, the policy answers none to refusals and crashes alike. A launch by the
    // administrator then clears the history and the back-off: with limit 1, one old crash still
    // counted would rule out the restart expected below.
    EXPECT_EQ(runs.refused().action, Action::none);
    EXPECT_EQ(runs.crashAfter(Duration(1)).action, Action::none);

    runs.policy.runStarted(runs.clock.now(), Launch::byAdministrator);
    EXPECT_FALSE(runs.policy.gaveUp());
    EXPECT_EQ(runs.policy.restarts(), 0);
    const auto fresh = runs.crashAfter(Duration(1));
    EXPECT_EQ(fresh.action, Action::restart);
    EXPECT_EQ(fresh.restartNumber, 1);
    EXPECT_EQ(fresh.delay.count(), 5);
}

// Crashes at the given minutes with limit 2 and a 10-minute window: what the last one gets.
TEST(CrashRestartPolicy, WindowSlidesOverEachCrashTime) {
    struct Case {
        std::vector<double> atSeconds;
        Action last;
        int count;
    };
    // Times are seconds from the origin. In the fifth case the last crash is 1198 s after the
    // first but 599 s after the second, so two count and limit 2 allows a restart. In the last,
    // 1290 - 700 = 590 keeps three in the window, one too many.
    const Case cases[] = {
        {{0, 300, 599}, Action::giveUp, 3},
        {{0, 300, 600}, Action::giveUp, 3},    // exactly ten minutes old still counts
        {{0, 300, 601}, Action::restart, 2},   // the first one has aged out
        {{0, 300, 1000}, Action::restart, 1},  // both have
        {{0, 599, 1198}, Action::restart, 2},
        {{0, 700, 1000, 1290}, Action::giveUp, 3},
    };
    for (const Case& c : cases) {
        CrashRestartPolicy policy;
        const TimePoint origin{};
        policy.runStarted(origin, Launch::byAdministrator);
        CrashRestartDecision decision;
        for (const double at : c.atSeconds) {
            decision = policy.runEnded(ServerEnd::crashed(exitStatus(1)), origin + Duration(at),
                                       {true, 2, 10});
            // This has to be an unattended start: one by the administrator would empty the window
            // between crashes.
            policy.runStarted(origin + Duration(at + 1), Launch::unattended);
        }
        EXPECT_EQ(decision.action, c.last) << c.atSeconds.back();
        EXPECT_EQ(decision.count, c.count) << c.atSeconds.back();
    }
}

TEST(CrashRestartPolicy, QuitForcedStopAndAnUnrunnableFirstLaunchAreNoCrashes) {
    CrashRestartPolicy policy;
    const CrashRestartSettings settings{true, 1, 10};
    TimePoint now{};
    policy.runStarted(now, Launch::byAdministrator);
    for (const ServerEnd& end : {ServerEnd::afterQuit(), ServerEnd::forcedStop(),
                                 ServerEnd::notExecuted("Permission denied")}) {
        now += Duration(1);
        EXPECT_EQ(policy.runEnded(end, now, settings).action, Action::none);
        // Looked at before runStarted below, since a launch by the administrator clears the
        // history and would hide an event counted here.
        EXPECT_EQ(policy.rememberedEvents(), 0u);
        policy.runStarted(now, Launch::byAdministrator);
    }
    // The one restart the limit allows is still there.
    EXPECT_EQ(policy.runEnded(ServerEnd::crashed(exitStatus(2)), now, settings).action,
              Action::restart);
}

TEST(CrashRestartPolicy, UnrunnableRelaunchIsAFailedRestart) {
    CrashRestartPolicy policy;
    const CrashRestartSettings settings{true, 5, 10};
    TimePoint now{};
    policy.runStarted(now, Launch::byAdministrator);
    now += Duration(30);
    ASSERT_EQ(policy.runEnded(ServerEnd::crashed(exitStatus(1)), now, settings).action,
              Action::restart);
    now += Duration(5);
    // The kind of launch decides what notExecuted means: after an unattended one it counts as a
    // failed restart and doubles the back-off to 10 s, after the administrator's it is no event.
    policy.runStarted(now, Launch::unattended);
    const auto decision =
        policy.runEnded(ServerEnd::notExecuted("No such file or directory"), now, settings);
    EXPECT_EQ(decision.action, Action::restart);
    EXPECT_EQ(decision.restartNumber, 2);
    EXPECT_EQ(decision.message,
              "The restart failed (No such file or directory): trying again in 10 s "
              "(restart 2 of 5).");
}

TEST(CrashRestartPolicy, TurnedOffKeepsTodaysBehaviour) {
    Runs runs(CrashRestartSettings::fromDocument("0", "5", "10"));
    // Turned off, the policy records nothing and follow starts no run. The next run is started by
    // hand as unattended, because a launch by the administrator would clear the history and so
    // prove nothing about this crash.
    const auto decision = runs.crashAfter(Duration(30), W_EXITCODE(0, SIGSEGV));
    EXPECT_EQ(decision.action, Action::none);
    EXPECT_TRUE(decision.message.empty());
    EXPECT_EQ(runs.refused().action, Action::none);
    EXPECT_EQ(runs.policy.rememberedEvents(), 0u);
    // Turned on between runs, the next crash is the first counted.
    runs.policy.runStarted(runs.clock.now(), Launch::unattended);
    runs.settings().enabled = true;
    EXPECT_EQ(runs.crashAfter(Duration(30)).restartNumber, 1);
}

TEST(CrashRestartPolicy, AWeekOfCrashesEveryElevenMinutesNeverGivesUpAndKeepsOneTime) {
    Runs runs;
    std::size_t mostRemembered = 0;
    int restarts = 0;
    while (runs.clock.elapsed() < Duration(7 * 24 * 3600.0)) {
        // Each run lasts eleven minutes less the back-off, ten and a bit.
        const auto decision = runs.crashAfter(Duration(11 * 60 - 5));
        // A run of 655 s and a back-off of 5 s put the crashes 660 s apart: outside the 600 s
        // window, so each is alone in it, and the run is long enough to reset the back-off.
        ASSERT_EQ(decision.action, Action::restart);
        ASSERT_EQ(decision.restartNumber, 1);
        ASSERT_EQ(decision.delay.count(), 5);
        mostRemembered = std::max(mostRemembered, runs.policy.rememberedEvents());
        ++restarts;
    }
    EXPECT_EQ(mostRemembered, 1u);
    EXPECT_EQ(runs.policy.restarts(), restarts);
    EXPECT_GT(restarts, 900);
}

TEST(CrashRestartPolicy, RemembersNoMoreThanTheLimitAllowsUnderAHugeWindow) {
    Runs runs({true, 3, 1000000});
    for (int i = 0; i < 3; ++i) runs.crashAfter(Duration(1));
    EXPECT_EQ(runs.policy.rememberedEvents(), 3u);
    EXPECT_EQ(runs.crashAfter(Duration(1)).action, Action::giveUp);
    EXPECT_EQ(runs.policy.rememberedEvents(), 4u);
    // A larger limit set afterwards cannot make the kept times grow past what it counts.
    runs.policy.runStarted(runs.clock.now(), Launch::byAdministrator);
    runs.settings().limit = 1000000;
    runs.settings().windowMinutes = 1;
    // With a window of 1 minute and crashes at least 70 s apart, each crash finds the earlier ones
    // aged out, so one time is kept however large the limit.
    for (int i = 0; i < 500; ++i) runs.crashAfter(Duration(70));
    EXPECT_EQ(runs.policy.rememberedEvents(), 1u);
}

TEST(ServerEndDescription, ExitStatusOrSignalName) {
    struct Case {
        int status;
        const char* text;
    };
    // W_EXITCODE puts the exit code in the second byte and the signal in the low bits. WCOREFLAG
    // is a further bit that marks a core dump and must not change the signal's name.
    const Case cases[] = {
        {W_EXITCODE(0, 0), "exit status 0"},
        {W_EXITCODE(1, 0), "exit status 1"},
        {W_EXITCODE(255, 0), "exit status 255"},
        {W_EXITCODE(0, SIGSEGV), "signal SIGSEGV"},
        {W_EXITCODE(0, SIGKILL), "signal SIGKILL"},
        {W_EXITCODE(0, SIGABRT), "signal SIGABRT"},
        {W_EXITCODE(0, SIGBUS), "signal SIGBUS"},
        {W_EXITCODE(0, SIGTERM) | WCOREFLAG, "signal SIGTERM"},
    };
    for (const Case& c : cases) EXPECT_EQ(serverEndDescription(c.status), c.text) << c.status;
}

TEST(ServerEndDescription, StatusesOfRealProcesses) {
    struct Case {
        int signal;  // 0: exit with status 3
        const char* text;
    };
    for (const Case c : {Case{0, "exit status 3"}, Case{SIGSEGV, "signal SIGSEGV"},
                         Case{SIGFPE, "signal SIGFPE"}}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (c.signal != 0) {
                // The default action is put back in case the test program handles or ignores the
                // signal; kill then ends the child before _exit is reached.
                signal(c.signal, SIG_DFL);
                kill(getpid(), c.signal);
            }
            // _exit, unlike exit, runs no exit handlers and flushes no output buffers copied from
            // the parent. A signal that failed to kill would show as exit status 3.
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(serverEndDescription(status), c.text);
    }
}

TEST(SignalName, ConventionalNames) {
    EXPECT_EQ(signalName(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(signalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(signalName(SIGRTMIN), "SIGRTMIN");
    EXPECT_EQ(signalName(SIGRTMIN + 3), "SIGRTMIN+3");
    EXPECT_EQ(signalName(200), "200");
}

TEST(CrashRestartTexts, Exactly) {
    EXPECT_EQ(crashRestartLine("signal SIGSEGV", 5, 1, 5),
              "The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 5).");
    EXPECT_EQ(crashRestartLine("exit status 139", 60, 12, 20),
              "The server ended (exit status 139): restarting in 60 s (restart 12 of 20).");
    EXPECT_EQ(crashLine("signal SIGSEGV"), "The server ended (signal SIGSEGV).");
    EXPECT_EQ(crashGiveUpLine(6, 0, 10),
              "The server crashed 6 times in 10 minutes: not restarted.");
    // A count of one reads "once" and one minute is singular; a part whose count is zero is left
    // out of the sentence.
    EXPECT_EQ(crashGiveUpLine(1, 0, 1), "The server crashed once in 1 minute: not restarted.");
    EXPECT_EQ(crashGiveUpLine(0, 2, 30),
              "The server could not be started again 2 times in 30 minutes: not restarted.");
    EXPECT_EQ(crashGiveUpLine(2, 1, 10),
              "The server crashed 2 times and could not be started again once in 10 minutes: not "
              "restarted.");
    EXPECT_EQ(failedRestartLine("the folder is not ready", 20, 3, 5),
              "The restart failed (the folder is not ready): trying again in 20 s (restart 3 of "
              "5).");
}

}  // namespace
}  // namespace corvane
