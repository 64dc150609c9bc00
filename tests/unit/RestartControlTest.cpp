// The restart control over a simulated run in virtual time: a server that starts two
// seconds after its launch, quits three seconds after "quit", and crashes when the test says.
#include "app/RestartControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "RestartTimeline.h"
#include "common/Clock.h"
#include "console/WallClock.h"
#include "model/Controls.h"
#include "schedule/TimeZone.h"
#include "settings/ServerSettings.h"

namespace corvane {
namespace {

using namespace std::chrono;
using namespace test;

// Events are plain text, so consoleLine() puts "console: " before its lines and say() records chat
// bare. These two expected lines carry the prefix because they must reach the console and not the
// players.
const std::string kScheduled = "console: Restarting the server as scheduled.";
const std::string kAsked = "console: Restarting the server as asked.";

// waitpid's statuses.
int exited(int code) {
    // The exit code sits in the second byte and the low seven bits stay zero, which marks a normal
    // exit: exited(3) is 768, read back as exit status 3.
    return code << 8;
}
// A death by signal has the signal number in the low seven bits and nothing in the exit code's
// byte, so the bare number is already a full status without the core dump flag.
int killedBy(int signal) {
    return signal;
}

// Plays both sides of the control: the host it calls and the server it acts on. Everything runs on
// the test's thread and time moves only in tick(), so between two ticks a test sees exactly what
// its last call caused. Calls from the control are recorded in the order they come, stamped with
// wall time.
class SimulatedRun final : public RestartHost {
  public:
    explicit SimulatedRun(WallTime start)
        : wall(start.time_since_epoch().count()), zone(*PosixTimeZone::parse(kCentralEurope)) {
        // The tests set just what they change. The limit of 5 restarts and the window of 10
        // minutes in the expected lines come from these defaults.
        settings.applyDefaults();
    }

    // The host.
    void say(const std::string& line, const CommandSource& source) override {
        record(line);
        chatSources.push_back(source.kind);
    }
    // Accepted only from a running server, and the end is merely dated here: tick() reports it
    // three seconds later, so runEnded() never comes back into the control while it is still
    // ordering the quit.
    bool quitForRestart(const CommandSource&) override {
        if (phase != Phase::running) return false;
        record("quit");
        phase = Phase::quitting;
        endsAt = clock.now() + Duration(3);
        return true;
    }
    bool serverRunning() const override { return phase == Phase::running; }
    bool playersOn() const override { return players; }
    void consoleLine(const std::string& line) override { record("console: " + line); }
    // Kept apart from the events and overwritten by the next call, so tests that compare the whole
    // event list are not disturbed by status changes.
    void showStatus(const std::string& line, bool alarm) override {
        status = line;
        statusInRed = alarm;
    }
    void waitingToRestart(bool waiting) override { waitingShown = waiting; }
    void restartCountChanged(int count) override { restartCount = count; }
    void gaveUp(int crashes, int failedRestarts) override {
        // Counted rather than flagged, so a control that gives up twice for one series of crashes
        // fails the test.
        ++gaveUpTold;
        gaveUpCounts = {crashes, failedRestarts};
    }
    // There is one wake at a time: a later call replaces the earlier one. The delay counts on the
    // virtual clock, not on the wall clock.
    void wakeAfter(Duration delay) override { wakeAt = clock.now() + delay; }
    void cancelWake() override { wakeAt.reset(); }
    CommandResult launchUnattended(const CommandSource& source) override {
        // Recorded before the answer is known, so a refused try shows as "launch" too. A test
        // tells it from a successful one by the "started" that follows two seconds later.
        record("launch");
        launchSources.push_back(source.kind);
        // Answers are used up from the front, one a launch; with none left the launch succeeds. A
        // refusal returns before the phase or the waiting display is touched, so what they show
        // afterwards is the control's own reaction.
        if (!launchAnswers.empty()) {
            const CommandResult answer = launchAnswers.front();
            launchAnswers.pop_front();
            if (!answer) return answer;
        }
        // As the run's own launch does: the run is starting, no longer waiting.
        waitingShown = false;
        starting();
        // The flag is cleared first, so that it spoils one launch and the next try can succeed.
        // failsToExecute() then calls runEnded() while the control is still inside this launch,
        // and the launch nevertheless answers done below: the control hears of the end before it
        // hears of the success.
        if (endsBeforeTheLaunchReturns) {
            // The supervision finished the run while the main thread was still in the launch.
            endsBeforeTheLaunchReturns = false;
            failsToExecute();
        }
        return CommandResult::done();
    }

    // The test's side.
    void set(SettingKey key, const std::string& value) {
        // Values go in as text, the way a document holds them, which lets a test give "abc" for a
        // number or a list with an invalid time in it.
        settings.setFromText(key.descriptor(), value);
    }
    void administratorLaunches() {
        // Calling off comes first because a relaunch may be waiting: its wake would otherwise fire
        // later and launch a second time over the run begun here. It also makes the control count
        // afresh.
        control.callOff();
        starting();
    }
    // The control is deliberately not told. The end arrives as the same afterQuit() that its own
    // quit brings, so it has to know by itself that it asked for none and must not relaunch.
    void administratorQuits() {
        phase = Phase::quitting;
        endsAt = clock.now() + Duration(3);
    }
    // The server of a run that is starting could not be executed.
    void failsToExecute() {
        // Without this reset a later tick would still start the server whose execution has just
        // failed.
        startsAt.reset();
        phase = Phase::idle;
        control.runEnded(ServerEnd::notExecuted("mohaab_server could not be executed"));
    }
    void crash(int waitStatus) {
        // The phase changes and "crash" is recorded before the control hears of it, so
        // serverRunning() already answers no and the control's lines stand after the crash in the
        // events.
        phase = Phase::idle;
        record("crash");
        control.runEnded(ServerEnd::crashed(waitStatus));
    }
    // A second on both clocks, and what the supervision does in it. With sleepsWhenQuiet,
    // a running server's steps that the control calls quiet are left out as the
    // supervision loop leaves them out: the next is the first whole second after the
    // quiet time, ten seconds on at most.
    // A sleep never passes `until`, where the test changes something, as a change wakes the
    // loop.
    void tick(std::optional<WallTime> until = std::nullopt) {
        // The order below matters: start, step, end, wake. A server that starts in this second is
        // stepped in it as well, and a wake without delay set by runEnded() still fires in the
        // same tick, since the wakes are looked at last.
        int ahead = 1;
        // Steps are skipped only with nothing dated ahead. A start, an end or a wake has to be met
        // on its exact second, and a jump of ten would report it late.
        if (sleepsWhenQuiet && phase == Phase::running && !startsAt && !endsAt && !wakeAt) {
            const double quiet = control.quietFor().count();
            // A quiet time of 0 gives 1 second, 3.4 gives 4, and 9 or more gives 10. The
            // comparison comes before the conversion, so a very large quiet time is never turned
            // into an int.
            ahead = quiet >= 9 ? 10 : static_cast<int>(quiet) + 1;
            // With 4 seconds left until the change, a jump of 10 becomes 4. The lower bound of 1
            // keeps time moving whatever is left.
            if (until)
                ahead = std::max(1, std::min(ahead, static_cast<int>((*until - now()).count())));
        }
        // Both clocks advance by the same amount: starts, ends and back-offs are measured on the
        // first, times of day and event stamps on the second.
        clock.advance(Duration(ahead));
        wall.advance(ahead);
        if (startsAt && clock.now() >= *startsAt) {
            startsAt.reset();
            phase = Phase::running;
            record("started");
            control.runStarted();
        }
        // The control is stepped for a running server alone, so a time of day that passes while
        // the run is idle, starting or quitting passes without a step.
        if (phase == Phase::running) {
            ++steps;
            control.step();
        }
        if (endsAt && clock.now() >= *endsAt) {
            endsAt.reset();
            phase = Phase::idle;
            control.runEnded(ServerEnd::afterQuit());
        }
        if (wakeAt && clock.now() >= *wakeAt) {
            // Cleared before the call, because relaunchDue() may set the next wake itself when the
            // launch is refused; clearing afterwards would erase that one and no further try would
            // come.
            wakeAt.reset();
            control.relaunchDue();
        }
    }
    // Counts ticks, which are seconds as long as sleepsWhenQuiet is off. With it on a tick may
    // cover ten seconds, so such a test goes by runUntil().
    void runFor(int seconds) {
        for (int i = 0; i < seconds; ++i) tick();
    }
    void runUntil(WallTime until) {
        while (now() < until) tick(until);
    }
    WallTime now() const { return WallTime{seconds{wall.now()}}; }
    // Drops the times, for tests where the order of events is the point and the seconds are
    // checked elsewhere.
    std::vector<std::string> whats() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.what);
        return out;
    }

    enum class Phase { idle, starting, running, quitting };
    VirtualClock clock;
    VirtualWallClock wall;
    PosixTimeZone zone;
    Controls controls;
    ServerSettings settings{controls};
    // Members are built in the order they are declared, so the control stands after everything it
    // is given. The fields below, the events among them, do not exist yet while its constructor
    // runs, so that constructor must not call the host.
    RestartControl control{*this, settings, clock, wall, zone};

    Phase phase = Phase::idle;
    // On from the start, since chat warnings are expected in most restart tests; with nobody on a
    // restart goes ahead without them.
    bool players = true;
    bool sleepsWhenQuiet = false;
    // Counts the calls of control.step(), to show that sleeping really leaves steps out.
    int steps = 0;
    std::deque<CommandResult> launchAnswers;
    bool endsBeforeTheLaunchReturns = false;  // the next launch's run fails to execute at once
    std::vector<Event> events;
    std::vector<CommandSource::Kind> chatSources, launchSources;
    std::string status;
    bool statusInRed = false;
    bool waitingShown = false;
    int restartCount = 0;
    int gaveUpTold = 0;
    std::pair<int, int> gaveUpCounts;  // crashes, failed restarts
    // Empty when no wake is pending. Tests read it to prove that a restart was dropped, without
    // waiting to see whether one comes.
    std::optional<TimePoint> wakeAt;

  private:
    void record(std::string what) { events.push_back({now(), std::move(what)}); }
    void starting() {
        phase = Phase::starting;
        startsAt = clock.now() + Duration(2);
    }
    // Set only between a launch and the start or failure of its server; tick() acts on it once and
    // clears it.
    std::optional<TimePoint> startsAt;
    std::optional<TimePoint> endsAt;
};

// The last argument is the offset from UTC in hours, 2 in summer: this is 04:00 local time, an
// hour before the 05:00 that many tests schedule.
const WallTime kMorning = local(2024, 6, 1, 4, 0, 2);

TEST(RestartControl, ACrashIsRestartedAfterTheBackOffWithItsLine) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    run.crash(killedBy(SIGSEGV));
    EXPECT_EQ(run.events.back().what,
              "console: The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 5).");
    EXPECT_EQ(run.status, "The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 5).");
    EXPECT_FALSE(run.statusInRed);
    EXPECT_TRUE(run.waitingShown);
    EXPECT_TRUE(run.control.waiting());
    const WallTime crashed = run.now();
    run.runFor(10);
    // The wait of 5 seconds ends in the launch and the server needs 2 more to start, so the two
    // events fall at 5 and 7 seconds after the crash.
    EXPECT_EQ(run.events[run.events.size() - 2], (Event{crashed + seconds{5}, "launch"}));
    EXPECT_EQ(run.events.back(), (Event{crashed + seconds{7}, "started"}));
    EXPECT_EQ(run.launchSources, std::vector{CommandSource::Kind::crashRestart});
    EXPECT_FALSE(run.waitingShown);
    EXPECT_EQ(run.restartCount, 1);

    // The second crash in a row waits twice as long.
    run.crash(exited(3));
    // The relaunched server had run for 3 seconds only, from second 7 to second 10, too short for
    // the back-off to start over, so this wait is 10 seconds.
    EXPECT_EQ(run.events.back().what,
              "console: The server ended (exit status 3): restarting in 10 s (restart 2 of 5).");
    // 10 seconds of waiting and 2 of starting: the server comes up in the last of these ticks.
    run.runFor(12);
    EXPECT_EQ(run.restartCount, 2);
    EXPECT_EQ(run.phase, SimulatedRun::Phase::running);
}

// The shutdown sequence asks first what its status line says of a crash; the decision after
// the sequence keeps to it, whatever the setting became in between.
TEST(RestartControl, ACrashIsDecidedAsItsStatusLineSaid) {
    // Both directions are tried, because the decision has to survive the setting being turned on
    // as well as off.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        SimulatedRun run(kMorning);
        run.set("restartOnCrash", on ? "1" : "0");
        run.administratorLaunches();
        run.runFor(60);
        const ServerEnd end = ServerEnd::crashed(killedBy(SIGSEGV));
        const std::optional<std::string> said = run.control.unrestartedCrash(end);
        if (on) {
            EXPECT_EQ(said, std::nullopt);
        } else {
            EXPECT_EQ(said, "The server ended (signal SIGSEGV).");
        }
        // A quit is no crash, so there is nothing to say of it. Asked between the crash's question
        // and its decision, it also must not disturb what was settled for the crash.
        EXPECT_EQ(run.control.unrestartedCrash(ServerEnd::afterQuit()), std::nullopt);
        run.set("restartOnCrash", on ? "0" : "1");
        run.crash(end.waitStatus);
        run.runFor(60);
        EXPECT_EQ(run.restartCount, on ? 1 : 0);
        EXPECT_EQ(run.phase, on ? SimulatedRun::Phase::running : SimulatedRun::Phase::idle);
    }
    // Called off, or given up: no restart follows, and the crash is said.
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    // The setting still says restart here; calling off alone turns the answer into the line of a
    // crash that nobody restarts.
    run.control.callOff();
    EXPECT_EQ(run.control.unrestartedCrash(ServerEnd::crashed(exited(2))),
              "The server ended (exit status 2).");
}

// Restart numbers the document holds wrongly are said once on the console, at the first
// run that reads them.
TEST(RestartControl, RestartNumbersNotTakenAsTheyStandAreSaidOnce) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.set("restartLimit", "-1");
    run.set("restartWindow", "abc");
    run.administratorLaunches();
    // The server starts after 2 seconds, so 3 are enough for the control to have seen the run and
    // read its numbers.
    run.runFor(3);
    const std::vector<std::string> notes{
        "console: restartLimit -1 is out of range (0 to 100 restarts): 0 is used.",
        "console: restartWindow abc is not a number of minutes: 10 is used."};
    std::vector<std::string> said;
    for (const std::string& what : run.whats()) {
        // The small "r" does the filtering: these notes begin with a setting's name, while the
        // lines about crashes begin with "The".
        if (what.starts_with("console: restart")) said.push_back(what);
    }
    EXPECT_EQ(said, notes);
    // A limit of 0 gives up at the first crash.
    run.crash(killedBy(SIGSEGV));
    EXPECT_EQ(run.status, "The server crashed once in 10 minutes: not restarted.");
    // A second run reads the same wrong values again, and the count below shows that the note was
    // not repeated for it.
    run.administratorLaunches();
    run.runFor(3);
    const std::vector<std::string> whats = run.whats();
    EXPECT_EQ(std::count(whats.begin(), whats.end(), notes[1]), 1);
}

TEST(RestartControl, SixQuickCrashesAreLeftStoppedInRed) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    // A round takes 63 seconds, so the sixth crash comes 315 seconds after the first, well inside
    // the window of 10 minutes. After the fifth crash the server must be up again within those 63
    // seconds, starting time included: a wait that went on doubling, 5, 10, 20, 40, 80, would miss
    // that, so the back-off has to stop growing before.
    for (int crash = 1; crash <= 6; ++crash) {
        run.runFor(3);
        ASSERT_EQ(run.phase, SimulatedRun::Phase::running) << crash;
        run.crash(killedBy(SIGABRT));
        if (crash < 6) run.runFor(60);
    }
    EXPECT_EQ(run.events.back().what,
              "console: The server crashed 6 times in 10 minutes: not restarted.");
    EXPECT_EQ(run.status, "The server crashed 6 times in 10 minutes: not restarted.");
    EXPECT_TRUE(run.statusInRed);
    EXPECT_EQ(run.gaveUpTold, 1);
    // The two counts are kept apart: all six were crashes of a server that ran, and no relaunch
    // failed.
    EXPECT_EQ(run.gaveUpCounts, (std::pair{6, 0}));
    EXPECT_FALSE(run.wakeAt);
    EXPECT_FALSE(run.waitingShown);
    EXPECT_TRUE(run.control.gaveUp());
    // Five crashes were followed by a restart; the sixth went over the limit of 5.
    EXPECT_EQ(run.restartCount, 5);
    const std::size_t events = run.events.size();
    // An hour without a new event shows that giving up is final, even after the crashes have left
    // the window.
    run.runFor(3600);
    EXPECT_EQ(run.events.size(), events);

    // The administrator's own launch starts afresh.
    run.administratorLaunches();
    run.runFor(3);
    EXPECT_EQ(run.restartCount, 0);
    run.crash(killedBy(SIGABRT));
    EXPECT_EQ(run.events.back().what,
              "console: The server ended (signal SIGABRT): restarting in 5 s (restart 1 of 5).");
}

TEST(RestartControl, ARefusedRelaunchIsAFailedRestartAndTheNextTryFollowsTheBackOff) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    // Two refusals are queued, so the third launch of this test is the first to succeed.
    run.launchAnswers = {
        CommandResult::refusal(CommandResult::Code::refused, "the game folder is not ready"),
        CommandResult::refusal(CommandResult::Code::refused,
                               "the dedicated server process is already running")};
    run.crash(exited(1));
    run.runFor(5);
    EXPECT_EQ(run.events.back().what,
              "console: The restart failed (the game folder is not ready): trying again in 10 s "
              "(restart 2 of 5).");
    EXPECT_EQ(run.status,
              "The restart failed (the game folder is not ready): trying again in 10 s (restart 2 "
              "of 5).");
    EXPECT_TRUE(run.waitingShown);
    run.runFor(10);
    EXPECT_EQ(run.events.back().what,
              "console: The restart failed (the dedicated server process is already running): "
              "trying again in 20 s (restart 3 of 5).");
    // The third try comes after 20 seconds and the server starts 2 later. The count then stands at
    // 1, although the lines had reached restart 3 of 5: those number the tries, the count takes in
    // servers that ran.
    run.runFor(22);
    EXPECT_EQ(run.phase, SimulatedRun::Phase::running);
    EXPECT_EQ(run.restartCount, 1);
}

TEST(RestartControl, AServerThatCouldNotBeExecutedOnRelaunchIsAFailedRestart) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    run.crash(exited(1));
    run.runFor(5);  // launched, not started yet
    // Told to the control directly, while the simulation still has the server's start ahead of it.
    // That holds as long as no tick follows in this test.
    run.control.runEnded(ServerEnd::notExecuted("mohaab_server could not be executed"));
    EXPECT_EQ(run.events.back().what,
              "console: The restart failed (mohaab_server could not be executed): trying again "
              "in 10 s (restart 2 of 5).");
}

// A relaunch is a restart once its server runs. Its run may end before the launch has even
// returned: the wait for the next try that this end began is what holds afterwards.
TEST(RestartControl, ARelaunchWhoseRunEndedBeforeItsLaunchReturnedIsNoRestartAndWaits) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    // Must be set before the wake fires, as it is read inside the launch. The host takes the
    // waiting display down, the failed run puts it up again, and only then does the launch return
    // done: a control that cleared its wait on that answer would never try again.
    run.endsBeforeTheLaunchReturns = true;
    run.crash(killedBy(SIGSEGV));
    run.runFor(5);
    EXPECT_EQ(run.events.back().what,
              "console: The restart failed (mohaab_server could not be executed): trying again "
              "in 10 s (restart 2 of 5).");
    EXPECT_EQ(run.restartCount, 0);
    EXPECT_TRUE(run.control.waiting());
    EXPECT_TRUE(run.waitingShown);
    EXPECT_TRUE(run.wakeAt);
    // 10 seconds for the next try and 2 for the start; the flag has cleared itself, so this launch
    // holds.
    run.runFor(12);
    EXPECT_EQ(run.phase, SimulatedRun::Phase::running);
    EXPECT_EQ(run.restartCount, 1);
}

// The administrator's quit (a signal, Quit) while a run goes down, or while a relaunch is
// starting, wins over every relaunch that run's end would bring.
TEST(RestartControl, AQuitWhileARunEndsCallsOffItsRelaunch) {
    struct Case {
        const char* what;
        bool relaunchStarting;  // the quit comes while a relaunch starts, which never runs
    };
    for (const Case c :
         {Case{"a crashed run going down", false}, Case{"a relaunch starting", true}}) {
        SCOPED_TRACE(c.what);
        SimulatedRun run(kMorning);
        run.set("restartOnCrash", "1");
        run.administratorLaunches();
        run.runFor(60);
        if (c.relaunchStarting) {
            run.crash(killedBy(SIGSEGV));
            run.runFor(5);  // launched, not started yet
            ASSERT_EQ(run.phase, SimulatedRun::Phase::starting);
        }
        run.control.callOff();
        if (c.relaunchStarting) {
            run.failsToExecute();
        } else {
            run.crash(killedBy(SIGSEGV));
        }
        EXPECT_FALSE(run.control.waiting());
        EXPECT_FALSE(run.wakeAt);
        // One launch has been made where the relaunch was starting and none in the other case.
        // What counts is that the number does not grow in the ten minutes after.
        const std::size_t launches = run.launchSources.size();
        run.runFor(600);
        EXPECT_EQ(run.launchSources.size(), launches);
        // A failed execution records nothing of its own, so the launch stays last there. In the
        // other case no console line follows the crash: no restart was announced.
        EXPECT_EQ(run.events.back().what, c.relaunchStarting ? "launch" : "crash");
    }
}

TEST(RestartControl, QuitsStopsAndOffAreNoRestarts) {
    struct Case {
        const char* what;
        const char* restartOnCrash;
        ServerEnd end;
    };
    const Case cases[] = {
        {"quit", "1", ServerEnd::afterQuit()},
        {"forced stop", "1", ServerEnd::forcedStop()},
        {"the administrator's launch not executed", "1", ServerEnd::notExecuted("no such file")},
        {"a crash with restarts off", "0", ServerEnd::crashed(killedBy(SIGSEGV))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedRun run(kMorning);
        run.set("restartOnCrash", c.restartOnCrash);
        // A launch that could not be executed never started.
        if (c.end.kind != ServerEnd::Kind::notExecuted) {
            run.administratorLaunches();
            run.runFor(60);
        }
        // The end is handed over by hand because crash() would record an event and turn every case
        // into a crash.
        run.phase = SimulatedRun::Phase::idle;
        run.control.runEnded(c.end);
        run.runFor(600);
        // Not even the crash with restarts off adds a console line. Where the first launch was
        // never executed the list is empty altogether.
        EXPECT_EQ(run.whats(), c.end.kind == ServerEnd::Kind::notExecuted
                                   ? std::vector<std::string>{}
                                   : std::vector<std::string>{"started"});
        EXPECT_FALSE(run.wakeAt);
        EXPECT_EQ(run.restartCount, 0);
    }
}

TEST(RestartControl, AScheduledRestartWarnsQuitsAndLaunchesAgain) {
    SimulatedRun run(kMorning);
    run.set("restartTimes", "05:00");
    run.administratorLaunches();
    run.runUntil(local(2024, 6, 1, 5, 10, 2));
    const WallTime at = local(2024, 6, 1, 5, 0, 2);
    // Three events share the second of 05:00 and their order is checked as well: the players are
    // told, the console gets its line, then the quit goes out. The relaunch follows the server's
    // end at once, with no back-off, so the server is away for 5 seconds.
    EXPECT_EQ(run.events, (std::vector<Event>{{kMorning + seconds{2}, "started"},
                                              {at - minutes{10}, kTen},
                                              {at - minutes{5}, kFive},
                                              {at - minutes{1}, kOne},
                                              {at, kNow},
                                              {at, kScheduled},
                                              {at, "quit"},
                                              {at + seconds{3}, "launch"},
                                              {at + seconds{5}, "started"}}));
    EXPECT_EQ(run.restartCount, 1);
    EXPECT_EQ(run.launchSources, std::vector{CommandSource::Kind::schedule});
    for (const auto kind : run.chatSources) EXPECT_EQ(kind, CommandSource::Kind::schedule);
    EXPECT_FALSE(run.waitingShown);
}

TEST(RestartControl, AScheduledRestartWithNobodyOnSaysNothing) {
    SimulatedRun run(kMorning);
    run.players = false;
    run.set("restartTimes", "05:00");
    run.administratorLaunches();
    run.runUntil(local(2024, 6, 1, 5, 10, 2));
    // Chat falls silent but the console line stays, so the restart can still be found there. The
    // restart itself is not brought forward.
    EXPECT_EQ(run.whats(),
              (std::vector<std::string>{"started", kScheduled, "quit", "launch", "started"}));
}

// Stepped each second and stepped only where the control is not quiet, from a start off
// the minute: the same warnings at the same seconds, the restart, and times mended while
// the server runs followed at once.
TEST(RestartControl, StepsLeftOutWhileItIsQuietChangeNothing) {
    struct Outcome {
        std::vector<Event> events;
        int steps;
    };
    const auto simulate = [](bool sleeps) {
        // The 7 seconds put the start off the minute, so steps ten seconds apart would not land on
        // the warnings by chance.
        SimulatedRun run(kMorning + seconds{7});
        run.sleepsWhenQuiet = sleeps;
        run.set("restartTimes", "05:00");
        run.administratorLaunches();
        run.runUntil(local(2024, 6, 1, 5, 10, 2));
        // Its first warning is due at once.
        run.set("restartTimes", "05:20");
        // The time is changed at 05:10, ten minutes before the new restart, so its first warning
        // belongs to this very moment. runUntil() has cut the last sleep short to stop there, as a
        // change of settings would wake the real loop.
        run.runUntil(local(2024, 6, 1, 5, 40, 2));
        return Outcome{run.events, run.steps};
    };
    const Outcome eachSecond = simulate(false);
    const Outcome sleeping = simulate(true);
    EXPECT_EQ(sleeping.events, eachSecond.events);
    // The launch, then twice: four warnings, the restart's line, quit, launch, started.
    EXPECT_EQ(eachSecond.events.size(), 17u);
    // Equal events would also come from a control that is never quiet; this bound shows that most
    // steps were in fact left out.
    EXPECT_LT(sleeping.steps, eachSecond.steps / 3);
}

TEST(RestartControl, TimesThatFellWhileNoServerRanDoNothing) {
    SimulatedRun run(kMorning);
    run.set("restartTimes", "05:00 05:30");
    run.runUntil(local(2024, 6, 1, 6, 0, 2));
    run.administratorLaunches();
    // Stops an hour before the next day's 05:00, so the only times passed are those of the morning
    // without a server.
    run.runUntil(local(2024, 6, 2, 4, 0, 2));
    EXPECT_EQ(run.whats(), std::vector<std::string>{"started"});
}

TEST(RestartControl, ARequestedRestartWarnsAMinuteAheadAndRefusesASecond) {
    SimulatedRun run(kMorning);
    const CommandSource window{CommandSource::Kind::window, {}};
    EXPECT_EQ(run.control.requestRestart(window).code, CommandResult::Code::noRun);
    run.administratorLaunches();
    run.runFor(60);
    const WallTime asked = run.now();
    ASSERT_TRUE(run.control.requestRestart(window));
    // Asked again in the same second: the refusal depends on a restart being pending, not on its
    // warning having been out for a while.
    const CommandResult again = run.control.requestRestart(window);
    EXPECT_EQ(again.code, CommandResult::Code::wrongPhase);
    EXPECT_EQ(again.message, "A restart is already on its way.");
    run.runFor(120);
    // The first warning carries the second of the request itself, before any tick, so the control
    // says it inside requestRestart(). The minute runs from there, not from the next full minute.
    EXPECT_EQ(run.events, (std::vector<Event>{{kMorning + seconds{2}, "started"},
                                              {asked, kOne},
                                              {asked + seconds{60}, kNow},
                                              {asked + seconds{60}, kAsked},
                                              {asked + seconds{60}, "quit"},
                                              {asked + seconds{63}, "launch"},
                                              {asked + seconds{65}, "started"}}));
    EXPECT_EQ(run.chatSources.front(), CommandSource::Kind::window);
    EXPECT_EQ(run.restartCount, 1);

    // Nobody on: at once.
    run.players = false;
    ASSERT_TRUE(run.control.requestRestart(window));
    // No tick lies between the request and this check: with nobody to warn the quit goes out
    // within the call.
    EXPECT_EQ(run.events.back().what, "quit");
}

TEST(RestartControl, CancelCallsOffARequestedRestartInChat) {
    SimulatedRun run(kMorning);
    const CommandSource terminal{CommandSource::Kind::terminal, {}};
    run.administratorLaunches();
    run.runFor(60);
    const CommandResult nothing = run.control.cancelRestart(terminal);
    EXPECT_EQ(nothing.code, CommandResult::Code::wrongPhase);
    EXPECT_EQ(nothing.message, "No restart is pending.");
    ASSERT_TRUE(run.control.requestRestart(terminal));
    // Halfway through the minute, so the warning has been said and the players are owed the
    // cancellation, which is expected in chat.
    run.runFor(30);
    ASSERT_TRUE(run.control.cancelRestart(terminal));
    run.runFor(600);
    EXPECT_EQ(run.whats(), (std::vector<std::string>{"started", kOne, kCancelled}));
    EXPECT_EQ(run.restartCount, 0);
}

TEST(RestartControl, CancelCallsOffAScheduledRestartAndARelaunchWaiting) {
    SimulatedRun run(kMorning);
    run.set("restartTimes", "05:00");
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    // Between the warnings at five minutes and at one. The cancellation has to take away the rest
    // of the warnings as well as the restart at 05:00.
    run.runUntil(local(2024, 6, 1, 4, 57, 2));
    ASSERT_TRUE(run.control.cancelRestart({}));
    run.runUntil(local(2024, 6, 1, 5, 30, 2));
    EXPECT_EQ(run.whats(), (std::vector<std::string>{"started", kTen, kFive, kCancelled}));

    run.crash(killedBy(SIGSEGV));
    // With the server down there is no one to tell in chat, so calling off the waiting relaunch is
    // said on the console.
    ASSERT_TRUE(run.control.cancelRestart({}));
    EXPECT_EQ(run.events.back().what,
              "console: The restart is called off: the server stays stopped.");
    EXPECT_FALSE(run.wakeAt);
    EXPECT_FALSE(run.waitingShown);
    run.runFor(600);
    EXPECT_EQ(run.phase, SimulatedRun::Phase::idle);
}

TEST(RestartControl, TheAdministratorsLaunchDropsARelaunchWaiting) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    run.crash(killedBy(SIGSEGV));
    // Three seconds are left of the back-off, so a wake that survived the launch below would fire
    // within the ten minutes that follow.
    run.runFor(2);
    run.administratorLaunches();
    EXPECT_FALSE(run.wakeAt);
    run.runFor(600);
    EXPECT_EQ(run.whats().back(), "started");
    // Unattended launches alone are noted here, so an empty list proves that the server running
    // now is the administrator's.
    EXPECT_TRUE(run.launchSources.empty());
}

TEST(RestartControl, AQuitTheAdministratorAskedForIsNoRestart) {
    SimulatedRun run(kMorning);
    run.set("restartTimes", "05:00");
    run.administratorLaunches();
    // Two warnings are out and the last is not. The server is gone by 04:58:03, so neither that
    // warning nor the restart may follow.
    run.runUntil(local(2024, 6, 1, 4, 58, 2));
    run.administratorQuits();  // the warnings said, then Quit
    run.runUntil(local(2024, 6, 1, 5, 30, 2));
    EXPECT_EQ(run.whats(), (std::vector<std::string>{"started", kTen, kFive}));
}

TEST(RestartControl, ARelaunchAfterAScheduledRestartIsTriedAgainWithCrashRestartsOff) {
    SimulatedRun run(kMorning);
    run.set("restartTimes", "05:00");
    run.launchAnswers = {
        CommandResult::refusal(CommandResult::Code::refused, "the game folder is not ready")};
    run.administratorLaunches();
    run.runUntil(local(2024, 6, 1, 5, 10, 2));
    const auto whats = run.whats();
    // The warnings and the quit before these four are checked elsewhere. The scheduled launch does
    // not count as a try: its failure leads to restart 1 of 5 after 5 seconds, where a refused
    // relaunch after a crash is followed by restart 2 after 10.
    EXPECT_EQ(std::vector<std::string>(whats.end() - 4, whats.end()),
              (std::vector<std::string>{"launch",
                                        "console: The restart failed (the game folder is not "
                                        "ready): trying again in 5 s (restart 1 of 5).",
                                        "launch", "started"}));
}

TEST(RestartControl, ARunThatCrashedDuringARequestedMinuteIsNotRestartedByIt) {
    SimulatedRun run(kMorning);
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(60);
    ASSERT_TRUE(run.control.requestRestart({}));
    // 40 seconds of the minute are left at the crash and the relaunched server is up 7 seconds
    // later. Were the request kept, it would quit the new server within the ten minutes simulated
    // below.
    run.runFor(20);
    run.crash(killedBy(SIGSEGV));
    run.runFor(600);
    EXPECT_EQ(run.whats(),
              (std::vector<std::string>{
                  "started", kOne, "crash",
                  "console: The server ended (signal SIGSEGV): restarting in 5 s (restart 1 of 5).",
                  "launch", "started"}));
}

TEST(RestartControl, ADocumentsInvalidTimesAreReportedOnceAndScheduleNothing) {
    SimulatedRun run(kMorning);
    // One wrong entry voids the whole text: the valid 05:00 is passed by too, as the run to 06:00
    // shows.
    run.set("restartTimes", "05:00 25:00");
    run.administratorLaunches();
    run.runUntil(local(2024, 6, 1, 6, 0, 2));
    EXPECT_EQ(run.whats(), (std::vector<std::string>{
                               "started",
                               "console: The restart times \"05:00 25:00\" are not valid "
                               "(\"25:00\" is not a time of day (00:00 to 23:59)): no restart "
                               "is scheduled."}));
    // Mended while the server runs: the schedule follows.
    run.set("restartTimes", "06:30");
    run.runUntil(local(2024, 6, 1, 7, 0, 2));
    EXPECT_EQ(run.restartCount, 1);
}

// A week, one step a second: restarts at 05:00 and 17:30 every day with their warnings
// exactly 10, 5 and 1 minutes before, a daylight-saving change inside the week, and a crash
// every day at noon restarted 5 seconds later (every run lasts long enough for the back-off
// to start again at 5 seconds). Nothing else is said, and nothing the control keeps grows.
TEST(RestartControl, SimulatedWeek) {
    // Midnight UTC of the first day, not local midnight: at() adds the local time of day to it and
    // takes the offset off.
    const sys_days first = sys_days{2024y / October / 23};
    const WallTime start = local(2024, 10, 23, 0, 0, 2);
    SimulatedRun run(start);
    run.set("restartTimes", "05:00 17:30");
    run.set("restartOnCrash", "1");
    run.administratorLaunches();
    run.runFor(2);

    std::vector<Event> expected{{start + seconds{2}, "started"}};
    for (int d = 0; d < 7; ++d) {
        // Day 4 is 27 October. A restart at 05:00 is 03:00 UTC on the days before it and 04:00 UTC
        // from then on, so the times follow local time and not intervals of 24 hours.
        const int offset = d < 4 ? 2 : 1;  // the clocks go back in the night to 27 October
        const auto at = [&](int h, int m) {
            return WallTime{(first + days{d}).time_since_epoch()} + hours{h} + minutes{m} -
                   hours{offset};
        };
        for (const WallTime t : {at(5, 0), at(17, 30)}) {
            // The crash at noon goes in before the evening restart because the expected events
            // have to be listed in the order of time.
            if (t == at(17, 30)) {
                const WallTime noon = at(12, 0);
                run.runUntil(noon);
                run.crash(killedBy(SIGSEGV));
                expected.push_back({noon, "crash"});
                expected.push_back({noon,
                                    "console: The server ended (signal SIGSEGV): restarting in "
                                    "5 s (restart 1 of 5)."});
                expected.push_back({noon + seconds{5}, "launch"});
                expected.push_back({noon + seconds{7}, "started"});
            }
            for (const Event& e : std::vector<Event>{{t - minutes{10}, kTen},
                                                     {t - minutes{5}, kFive},
                                                     {t - minutes{1}, kOne},
                                                     {t, kNow},
                                                     {t, kScheduled},
                                                     {t, "quit"},
                                                     {t + seconds{3}, "launch"},
                                                     {t + seconds{5}, "started"}})
                expected.push_back(e);
            // A minute past the restart the new server has been up for 55 seconds, so no start is
            // pending when the next stretch begins.
            run.runUntil(t + minutes{1});
            // Six is one more than the limit of 5, the number of crashes needed to give up. More
            // than that would mean that old ones are being kept.
            EXPECT_LE(run.control.rememberedCrashes(), 6u);
        }
    }
    run.runUntil(local(2024, 10, 30, 0, 0, 1));
    EXPECT_EQ(run.events, expected);
    // Two scheduled restarts and one after a crash a day: both kinds go into the same count.
    EXPECT_EQ(run.restartCount, 7 * 3);
    EXPECT_EQ(run.control.rememberedCrashes(), 1u);  // only the last crash is in the window
    EXPECT_FALSE(run.wakeAt);
    EXPECT_FALSE(run.control.waiting());
    EXPECT_EQ(run.phase, SimulatedRun::Phase::running);
}

}  // namespace
}  // namespace corvane
