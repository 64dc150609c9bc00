// The supervision loop over a scripted server process, in virtual time: what it sends and
// when, as timelines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>
#include <tuple>

#include "LaunchInternals.h"
#include "LaunchParts.h"
#include "ScriptedServer.h"
#include "common/WebAddresses.h"
#include "schedule/MessageCycle.h"
#include "settings/SettingsTable.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using Player = test::ScriptedServer::Player;

// A name as the table holds it: the 16 characters of the listing's name column.
std::string column(std::string name) {
    // Pads a short name and cuts a long one: "Bob" becomes three letters and thirteen spaces.
    // Expected chat lines must use this form, since the loop sends the name with its padding.
    name.resize(16, ' ');
    return name;
}

class SupervisionLoop : public ::testing::Test, public test::LaunchParts {
  public:
    SupervisionLoop() {
        makeMainFolder();
        // Hands the launch the fixture's own server instead of a real process, so that the test
        // can script it beforehand and still read its record when the run is over.
        launch.makeServerProcess = [this](const ChildSpec&, ChildProcess::PostToMain) {
            return server;
        };
        // The default listing has no players, so a test that looks at "say" lines gets no lead or
        // kick announcements unless it scripts players itself.
        server->statusAnswer = [](int) {
            return test::ScriptedServer::statusText("obj/mp_palermo_obj", {});
        };
    }
    // Launches and lets the loop run until its shutdown is complete.
    void run() {
        launch.launchGame();
        // The bound is in real time, at least 60000 x 100 microseconds = 6 s, however many virtual
        // hours pass. Draining on each pass is what lets a tick blocked in onMainAndWait() go on.
        for (int i = 0; i < 60000 && launch.runInProgress(); ++i) {
            platform.drain();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // The loop may post its last work between the final drain above and the end of the run; it
        // is carried out here so that the test sees the finished state of the controls.
        platform.drain();
        ASSERT_FALSE(launch.runInProgress());
    }

    // For a test acting at a tick of the loop as the administrator acts in the window: runs
    // fn on the main thread, which run() drains, and returns once it and the lines it
    // handed over are done.
    void onMainAndWait(const std::function<void()>& fn) {
        std::promise<void> done;
        platform.postToMain([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
        LaunchInternals::console(launch).waitUntilWritten();
    }

    // Built on the fixture's clock, so the times it records and the waits of the loop lie on one
    // time line.
    std::shared_ptr<test::ScriptedServer> server = std::make_shared<test::ScriptedServer>(clock);
};

struct Due {
    double after;  // the line must come strictly after this time ...
    std::string line;
};
// A line due after 240 may thus come later than 240 and up to 242.5 s.
constexpr double tickSlack = 2.5;  // ... and within one tick and its pauses of it

struct TimelineCase {
    const char* name;
    std::function<void(SupervisionLoop&)> configure;
    double endAfter;
    std::string prefix;  // the lines looked at
    std::vector<Due> expected;
    bool actsAtEachSecond = false;  // its test acts at chosen seconds: it needs every tick
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the bytes of the struct.
void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

// Each timeline with a server that cannot tell its end (the loop ticks every second) and
// with one that can (the loop sleeps through the seconds at which nothing is due): the
// lines and their times must be the same.
class LoopTimeline : public SupervisionLoop,
                     public ::testing::WithParamInterface<std::tuple<TimelineCase, bool>> {};

TEST_P(LoopTimeline, SendsEachLineWhenItIsDue) {
    const auto& [timeline, tellsEnd] = GetParam();
    timeline.configure(*this);
    server->endAfter = timeline.endAfter;
    server->tellsEnd = tellsEnd;
    run();
    const auto sent = server->linesStarting(timeline.prefix);
    std::string seen;
    for (const auto& l : sent) seen += std::to_string(l.at) + " " + l.text + "\n";
    ASSERT_EQ(sent.size(), timeline.expected.size()) << seen;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Due& due = timeline.expected[i];
        EXPECT_EQ(sent[i].text, due.line) << seen;
        EXPECT_GT(sent[i].at, due.after) << seen;
        EXPECT_LE(sent[i].at, due.after + tickSlack) << seen;
    }
}

// Must stay above the timelines table: objects of one source file are initialised in the order of
// their definitions, and the table copies this string.
const std::string advert = "say " + advertisingLine(hostOf(siteAddress()));

// Keeps the message cycle out of a timeline of polls. Each line sent is followed by a pause, so
// chat lines would shift the later ticks.
void messagesOff(SupervisionLoop& t) {
    t.set("enableServMess", "0");
}

// The wait counts in seconds and the time in minutes: the first line is due at 4 x 60 = 240 s and
// the second at 240 + 8 = 248 s.
void twoLines(SupervisionLoop& t) {
    t.set("servMessText", "Welcome\nNo camping");
    t.set("servMessWait", "8");
    t.set("servMessTime", "4");
}

// Off a little after the first line, on again long after the second was due.
void switchedOffAndOn(SupervisionLoop& t) {
    t.set("servMessText", "a\nb\nc");
    t.set("servMessWait", "8");
    t.set("servMessTime", "4");
    // The callback outlives this function, so it captures a reference to the fixture's controls
    // and not the parameter.
    Controls& controls = t.controls;
    t.server->onTick = [&controls](double now) {
        // A window of a second, not an exact time, because the pauses after sent lines move the
        // ticks off the whole seconds. Line b was due at 248, three seconds after the switch-off.
        if (now >= 245 && now < 246) controls.setInteger(outlet::enableServMess, 0);
        if (now >= 400 && now < 401) controls.setInteger(outlet::enableServMess, 1);
    };
}

const TimelineCase timelines[] = {
    // Found running at 0: the first poll at the first tick after 30 s, the next 30 s
    // after the end of the first poll step (its "status" pause included).
    {"FirstPollThirtySecondsAfterStart",
     messagesOff,
     70,
     "status",
     {{30, "status"}, {61.25, "status"}}},
    // The second line 8 s after the first; the tick at which its wait passes takes the
    // empty entry, the next the advertising line; the next cycle 4 minutes after the
    // advertising line's wait has passed.
    {"TwoLineMessageCycle",
     twoLines,
     510,
     "say ",
     {{240, "say Welcome"}, {248, "say No camping"}, {257, advert}, {504, "say Welcome"}}},
    {"MessagesSwitchedOffHoldTheCycle",
     switchedOffAndOn,
     650,
     "say ",
     {{240, "say a"}, {400, "say b"}, {401, "say c"}, {403, advert}, {644, "say a"}},
     true},
};

// A timeline that acts at chosen seconds runs only with the loop that ticks at each.
std::vector<std::tuple<TimelineCase, bool>> timelineRuns() {
    std::vector<std::tuple<TimelineCase, bool>> runs;
    for (const TimelineCase& t : timelines) {
        runs.emplace_back(t, false);
        if (!t.actsAtEachSecond) runs.emplace_back(t, true);
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Timelines, LoopTimeline, ::testing::ValuesIn(timelineRuns()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_SleepingThroughIdleSeconds"
                                                             : "_TickingEachSecond");
                         });

// Ten idle minutes: the polls at their times, and only a tick every few seconds between.
TEST_F(SupervisionLoop, AServerThatTellsItsEndLetsTheLoopSleepThroughIdleSeconds) {
    messagesOff(*this);
    server->tellsEnd = true;
    server->endAfter = 600;
    std::vector<double> ticks;
    server->onTick = [&ticks](double now) { ticks.push_back(now); };
    run();
    const auto polls = server->linesStarting("status");
    ASSERT_EQ(polls.size(), 19u);
    EXPECT_GT(polls[0].at, 30);
    EXPECT_LE(polls[0].at, 31);
    // Ticking each second makes 600; a tick at least every ten seconds stays.
    EXPECT_LT(ticks.size(), 600u / 5);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_LE(ticks[i] - ticks[i - 1], 10.0 + 0.25 * 9) << "after " << ticks[i - 1];
    }
}

// A loop asleep until its next deadline plans again when a setting it plans by changes.
TEST_F(SupervisionLoop, TheSettingsTheLoopPlansByWakeIt) {
    LoopWake& wake = *launch.session().loopWake;
    const struct {
        Outlet outlet;
        bool wakes;
    } cases[] = {{outlet::enableServMess, true},
                 {outlet::servMessTime, true},
                 {outlet::servMessWait, true},
                 {outlet::restartTimes, true},
                 {outlet::serverName, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outlet));
        controls.setText(c.outlet, "7");
        EXPECT_EQ(wake.wait(clock, Duration(0)),
                  c.wakes ? LoopWake::Woken::notified : LoopWake::Woken::timeUp);
    }
}

// And so does a status answer once whole, so that it is taken at the loop's next second.
TEST_F(SupervisionLoop, AWholeStatusAnswerWakesTheLoop) {
    LoopWake& wake = *launch.session().loopWake;
    wake.wait(clock, Duration(0));  // what the fixture's settings told it
    LaunchInternals::console(launch).lookForStatusAnswer();
    LaunchInternals::gotData(launch, "map: dm/mohdm1\n");
    EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::timeUp);
    LaunchInternals::gotData(launch, "\n");
    EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::notified);
}

// So do the commands that change what is due: a restart asked for, called off, and quit.
TEST_F(SupervisionLoop, TheCommandsThatChangeWhatIsDueWakeTheLoop) {
    messagesOff(*this);
    server->tellsEnd = true;
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText("dm/mohdm1", {{1, 9, "Alice", "10.0.0.5"}});
    };
    LaunchController& l = launch;
    LoopWake& wake = *launch.session().loopWake;
    const CommandSource window{};
    std::atomic<bool> asked{false};
    server->onTick = [&, this](double now) {
        if (now < 40 || asked.exchange(true)) return;  // after the first poll: Alice is on
        onMainAndWait([&] {
            ASSERT_TRUE(l.run().restart(window));
            EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::notified);
            ASSERT_TRUE(l.run().cancelRestart(window));
            EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::notified);
            ASSERT_TRUE(l.run().quit(window));
            EXPECT_EQ(wake.wait(clock, Duration(0)), LoopWake::Woken::notified);
        });
    };
    run();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(server->linesStarting("quit").empty());
}

TEST_F(SupervisionLoop, TheMessageDisplayNeverShowsTheAdvertisingLine) {
    twoLines(*this);
    std::vector<std::string> shown;
    std::vector<std::string> facts;  // the run's own, as its status gives it
    controls.addListener([&](Outlet o, Aspect) {
        if (o != outlet::currentServMess) return;
        shown.push_back(controls.text(o));
        facts.push_back(launch.session().shownMessage());
    });
    server->endAfter = 300;
    run();
    EXPECT_THAT(shown, ElementsAre(kWaitingForFirstMessage, "Welcome", "No camping"));
    EXPECT_EQ(facts, shown);
}

class QuitTicks : public SupervisionLoop, public ::testing::WithParamInterface<bool> {};

// Whether or not the loop sleeps through idle seconds, "quit" comes once a second.
TEST_P(QuitTicks, AfterQuitOnlyQuitIsSentOncePerTickUntilTheProcessEnds) {
    server->tellsEnd = GetParam();
    set("servMessTime", "1");
    set("servMessWait", "1");
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{1, 9, "Alice", "10.0.0.5"}, {2, 3, "Bob", "10.0.0.6"}});
    };
    server->quitsIgnored = 3;  // it obeys the fourth
    platform.answerAlerts({"OK"});
    LaunchController& l = launch;
    std::atomic<bool> asked{false};
    server->onTick = [&, this](double now) {
        if (now >= 100 && !asked.exchange(true)) {
            onMainAndWait([&l] { EXPECT_TRUE(l.actions().quitGame()); });
        }
    };
    run();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("There are players connected"));
    const auto lines = server->lines();
    const auto notice = std::find_if(lines.begin(), lines.end(), [](const auto& l) {
        return l.text == "say ---- The admin is quitting the server...";
    });
    ASSERT_NE(notice, lines.end());
    std::vector<std::string> after;
    std::vector<double> at;
    for (auto it = notice + 1; it != lines.end(); ++it) {
        after.push_back(it->text);
        at.push_back(it->at);
    }
    EXPECT_THAT(after, ElementsAre("quit", "quit", "quit", "quit"));
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_DOUBLE_EQ(at[i] - at[i - 1], 1.25);  // the tick's second and the line's pause
    }
    EXPECT_FALSE(controls.enabled(outlet::manQuitButton));
    EXPECT_FALSE(controls.enabled(outlet::stopMenuItem));
}

INSTANTIATE_TEST_SUITE_P(TellsEnd, QuitTicks, ::testing::Bool());

// The parameter says whether the server is to appear in the public list.
class SignOnRenewal : public SupervisionLoop, public ::testing::WithParamInterface<bool> {};

TEST_P(SignOnRenewal, RenewsEveryEightHoursOnlyWhenListed) {
    const bool listed = GetParam();
    set("showInCorvaneServerList", listed ? "1" : "0");
    set("isOnlineServer", "1");
    std::vector<double> signOns;
    int signOffs = 0;
    test::ScriptedServer& s = *server;
    // The callbacks only record: the sign-ons by their time since the start of the server, the
    // sign-offs by number.
    launch.corvaneServerSignOn = [&] { signOns.push_back(s.secondsSinceStart()); };
    launch.corvaneServerSignOff = [&] { ++signOffs; };
    // Eight hours are 28800 s; the five seconds more leave room for the renewal, which may come up
    // to 2.5 s late, and end the run long before another is due.
    server->endAfter = 28805;
    run();
    if (!listed) {
        EXPECT_TRUE(signOns.empty());
        EXPECT_EQ(signOffs, 0);
        return;
    }
    // At the launch (before the process exists), then once the 8 hours have passed.
    ASSERT_EQ(signOns.size(), 2u);
    EXPECT_EQ(signOns[0], 0.0);
    EXPECT_GT(signOns[1], 28800.0);
    EXPECT_LE(signOns[1], 28800.0 + tickSlack);
    // Two sign-ons but one sign-off: a renewal does not sign off first.
    EXPECT_EQ(signOffs, 1);
}

INSTANTIATE_TEST_SUITE_P(Listed, SignOnRenewal, ::testing::Bool());

TEST_F(SupervisionLoop, APollWithoutItsOwnAnswerKeepsTheTableAndKicksNobody) {
    set("enableServMess", "0");
    const std::string listing = test::ScriptedServer::statusText(
        "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}});
    // The second "status" gets no answer; the first one's is still in the console then.
    server->statusAnswer = [listing](int n) -> std::optional<std::string> {
        // The requests are counted from 0, so this is the second. No value means that the server
        // stays silent, which is not the same as a listing without players.
        if (n == 1) return std::nullopt;
        return listing;
    };
    std::vector<std::string> namesBeforeThirdPoll;
    bool consoleHeldTheOldAnswer = false;
    Controls& c = controls;
    LaunchController& l = launch;
    test::ScriptedServer& s = *server;
    server->onTick = [&](double now) {
        // The ban comes after the first poll, at about 31 s, and before the second. If the second
        // poll took the old listing for its answer, it would kick Alice at once.
        if (now >= 40 && now < 41) c.setText(outlet::bannedListString, "10.0.0.5");
        // Between the second poll, at about 62 s, and the third, at about 93 s.
        if (now >= 90 && now < 91) {
            EXPECT_EQ(s.linesStarting("status").size(), 2u);
            for (const PlayerRow& r : l.session().playerArray()) {
                namesBeforeThirdPoll.push_back(r.name);
            }
            // Shows that the old listing could still have been read by mistake; had it gone from
            // the console, the test would prove nothing.
            consoleHeldTheOldAnswer =
                c.text(outlet::theText).find("10.0.0.5:") != std::string::npos;
        }
    };
    server->endAfter = 100;
    run();
    EXPECT_TRUE(consoleHeldTheOldAnswer);
    EXPECT_THAT(namesBeforeThirdPoll, ElementsAre(column("Alice"), column("Bob")));
    // Announcements after the first poll only; the kick after the third.
    const auto lines = server->lines();
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text);
    // The second "status" is followed directly by the third, with no announcement between. At the
    // third poll the kick comes before the lead messages, so these already carry the replaced
    // name, which is not padded. The number in "clientkick 3" is the player's number in the
    // listing, not his row.
    EXPECT_THAT(
        texts,
        ElementsAre("status", "say ---- " + column("Alice") + " is in the lead with 5 kills!!",
                    "say ---- " + column("Bob") + " is last with 2 kills...", "status", "status",
                    "say ---- " + column("Alice") +
                        " is AUTO-KICKED because 10.0.0.5 is a banned IP address.",
                    "clientkick 3", "say ---- --- AUTOKICKED! is in the lead with 5 kills!!",
                    "say ---- " + column("Bob") + " is last with 2 kills..."));
}

// Before the first poll the window says the game is starting; the title names the server;
// Kick and Ban are usable only while exactly one player is selected.
TEST_F(SupervisionLoop, TheWindowWaitsForTheFirstPollAndKickAndBanNeedOnePlayer) {
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    set("serverName", "Weekend war");
    // Left from an earlier run.
    controls.setRows(outlet::playerTable, {{"1", "50", "9", "Carol", "10.0.0.7:12203"}});
    controls.setSelection(outlet::playerTable, {0});
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}});
    };
    struct Seen {
        std::string players, map;
        std::size_t rowsBeforePoll = 99;
        bool kickBeforePoll = true, kickOne = false, banOne = false, kickTwo = true,
             kickNone = true;
    };
    auto seen = std::make_shared<Seen>();
    Controls& c = controls;
    LaunchController& l = launch;
    server->onTick = [seen, &c, &l](double now) {
        if (now >= 2 && now < 3) {
            seen->players = c.text(outlet::noOfPlayers);
            seen->map = c.text(outlet::manCurrentMap);
            seen->rowsBeforePoll = c.rows(outlet::playerTable).size();
            seen->kickBeforePoll = c.enabled(outlet::kickMenuItem);
        } else if (now >= 40 && now < 41) {
            c.setSelection(outlet::playerTable, {1}, Origin::user);
            l.playerSelectionChanged();
            seen->kickOne = c.enabled(outlet::kickMenuItem);
            seen->banOne = c.enabled(outlet::banMenuItem);
            c.setSelection(outlet::playerTable, {0, 1}, Origin::user);
            l.playerSelectionChanged();
            seen->kickTwo = c.enabled(outlet::kickMenuItem);
            c.setSelection(outlet::playerTable, {}, Origin::user);
            l.playerSelectionChanged();
            seen->kickNone = c.enabled(outlet::banMenuItem);
        }
    };
    server->endAfter = 45;
    run();
    EXPECT_EQ(seen->players, "Please wait while the game starts...");
    EXPECT_EQ(seen->map, "Please wait while the game starts...");
    EXPECT_EQ(seen->rowsBeforePoll, 0u);  // the new run's table, empty until its first poll
    EXPECT_FALSE(seen->kickBeforePoll);
    EXPECT_TRUE(seen->kickOne);
    EXPECT_TRUE(seen->banOne);
    EXPECT_FALSE(seen->kickTwo);
    EXPECT_FALSE(seen->kickNone);
    EXPECT_EQ(controls.title(outlet::managementWindow), "Weekend war \u2014 Corvane");
    EXPECT_FALSE(controls.enabled(outlet::kickMenuItem));  // the run is over
}

TEST_F(SupervisionLoop, ABannedPlayerIsKickedAtEveryPollAndOncePerEntry) {
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    // The same address twice: each entry of the list is matched against the table on its own, so
    // one player is kicked twice at a poll.
    controls.setText(outlet::bannedListString, "10.0.0.5 10.0.0.5");
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}});
    };
    server->endAfter = 70;  // two polls
    run();
    std::vector<std::string> texts;
    for (const auto& line : server->linesStarting("say")) texts.push_back(line.text);
    const std::string first =
        "say ---- " + column("Alice") + " is AUTO-KICKED because 10.0.0.5 is a banned IP address.";
    // The second entry still finds the row by its address, but the first kick has already replaced
    // the name there.
    const std::string second =
        "say ---- --- AUTOKICKED! is AUTO-KICKED because 10.0.0.5 is a banned IP address.";
    // Two entries at two polls give four kicks. The second poll reads the listing afresh, so the
    // name is Alice again for its first kick.
    EXPECT_THAT(texts, ElementsAre(first, second, first, second));
    EXPECT_EQ(server->linesStarting("clientkick 3").size(), 4u);
    EXPECT_EQ(controls.rows(outlet::playerTable)[0][1], "--- AUTOKICKED!");
    EXPECT_EQ(controls.text(outlet::manServerStatus), "AUTOKICKED: --- AUTOKICKED!");
    EXPECT_EQ(controls.colour(outlet::manServerStatus), TextColour::blue);
    EXPECT_FALSE(controls.animating(outlet::manSpinner));
}

TEST_F(SupervisionLoop, ChatLinesBuiltFromNamesHoldOnlyPrintableAscii) {
    set("enableServMess", "0");
    controls.setText(outlet::bannedListString, "10.0.0.6");
    // In the chat line the semicolon becomes a comma and the double quote a single one, while the
    // bytes 01, 1b and 7f and the tab each become a question mark. The length stays the same, so
    // the padding to 16 still fits.
    const std::string name = "A;l\"\x01\x1b[2J\x7f\tx";
    server->statusAnswer = [&](int) {
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{3, 9, name, "10.0.0.5"}, {4, 2, "B\x05ob", "10.0.0.6"}});
    };
    server->endAfter = 40;  // one poll
    run();
    std::vector<std::string> texts;
    for (const auto& line : server->linesStarting("say")) texts.push_back(line.text);
    EXPECT_THAT(texts,
                ElementsAre("say ---- " + column("B?ob") +
                                " is AUTO-KICKED because 10.0.0.6 is a banned IP address.",
                            "say ---- " + column("A,l'??[2J??x") + " is in the lead with 9 kills!!",
                            "say ---- --- AUTOKICKED! is last with 2 kills..."));
    // Looks at all lines sent, not just the chat, and accepts the range from space to tilde.
    for (const auto& line : server->lines()) {
        for (const char c : line.text) {
            EXPECT_TRUE(c >= ' ' && c <= '~') << line.text;
        }
    }
}

TEST_F(SupervisionLoop, TheConfigurationFileIsPrivateWhateverModeAnOldOneHad) {
    const std::string config = dir.file("main/corvanebrk.cfg");
    test::writeFile(config, "seta rconPassword \"old\"\n");
    // Set explicitly, since the mode of a newly written file depends on the umask of whoever runs
    // the tests.
    ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
    mode_t seen = 0;
    server->onTick = [&](double) {
        struct stat st {};
        // Keeps the mode from the first tick that finds the file, while the server is running. The
        // mask also keeps the set-id and sticky bits, so only exactly 0600 passes; if the file is
        // never found, seen stays 0 and the test fails.
        if (seen == 0 && ::stat(config.c_str(), &st) == 0) seen = st.st_mode & 07777;
    };
    server->endAfter = 3;
    run();
    EXPECT_EQ(seen, 0600u);
}

TEST_F(SupervisionLoop, AutoKickSwitchedOffKicksNobody) {
    set("enableAutoKick", "0");
    controls.setText(outlet::bannedListString, "10.0.0.5");
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText("dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}});
    };
    server->endAfter = 70;
    run();
    EXPECT_TRUE(server->linesStarting("clientkick").empty());
    // Shows that the banned player was listed at two polls, so the lack of kicks comes from the
    // setting.
    EXPECT_EQ(server->linesStarting("status").size(), 2u);
}

TEST_F(SupervisionLoop, TheSelectionFollowsItsPlayerAndGoesWithHim) {
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    server->statusAnswer = [](int n) {
        if (n == 0) {
            return test::ScriptedServer::statusText(
                "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}});
        }
        if (n == 1) {  // Bob now leads
            return test::ScriptedServer::statusText(
                "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 9, "Bob", "10.0.0.6"}});
        }
        // Bob has left; Carol has his slot.
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 1, "Carol", "10.0.0.7"}});
    };
    std::vector<std::vector<int>> selections;
    Controls& c = controls;
    server->onTick = [&](double now) {
        // Row 1 is Bob after the first poll, since the table has the player with more kills first.
        if (now >= 40 && now < 41) c.setSelection(outlet::playerTable, {1}, Origin::user);
        // One look after the second poll, at about 62 s, and one after the third, at about 93 s.
        if ((now >= 80 && now < 81) || (now >= 110 && now < 111)) {
            selections.push_back(c.selection(outlet::playerTable));
        }
    };
    server->endAfter = 112;
    run();
    // Bob moves up to row 0 with his 9 kills and the selection moves with him; once he has left,
    // nothing is selected.
    EXPECT_THAT(selections, ElementsAre(std::vector<int>{0}, std::vector<int>{}));
}

// A server that never obeys "quit": "quit" for the grace period, then SIGTERM to its
// group, then (when it ignores that too) SIGKILL 10 s later, then the usual shutdown.
struct StubbornCase {
    const char* name;
    int graceSeconds;  // what serverStopTimeout answers; 0 for no answer (the default)
    bool ignoresSigterm;
    bool secondRequestAt110;  // the administrator will not wait: the grace ends at once
    double termAfter;         // seconds after the first "quit", within one tick
    // In the order they are sent. A 0 is the null signal of POSIX, which only tests whether the
    // target still exists.
    std::vector<int> signals;
    int secondsInNotice;
};

void PrintTo(const StubbornCase& c, std::ostream* os) {
    *os << c.name;
}

class StubbornServer : public SupervisionLoop,
                       public ::testing::WithParamInterface<StubbornCase> {};

TEST_P(StubbornServer, IsStoppedWithSignalsAfterItsGracePeriod) {
    const StubbornCase& c = GetParam();
    if (c.graceSeconds > 0) launch.serverStopTimeout = [&c] { return c.graceSeconds; };
    server->quitsIgnored = 1000000;
    server->ignoresSigterm = c.ignoresSigterm;
    LaunchController& l = launch;
    std::atomic<bool> asked{false}, again{false};
    server->onTick = [&, this](double now) {
        if (now >= 100 && !asked.exchange(true)) {
            onMainAndWait([&l] { EXPECT_TRUE(l.actions().quitGame(false)); });
        }
        if (c.secondRequestAt110 && now >= 110 && !again.exchange(true)) l.endQuitGrace();
    };
    run();
    const auto quits = server->linesStarting("quit");
    ASSERT_FALSE(quits.empty());
    const double firstQuit = quits.front().at;
    const auto signals = server->signals();
    std::vector<int> sent;
    for (const auto& s : signals) sent.push_back(s.signal);
    EXPECT_EQ(sent, c.signals);
    ASSERT_FALSE(signals.empty());
    EXPECT_GE(signals.front().at - firstQuit, c.termAfter);
    EXPECT_LE(signals.front().at - firstQuit, c.termAfter + tickSlack);
    // No "quit" after the group was told to end.
    EXPECT_LT(quits.back().at, signals.front().at);
    if (c.ignoresSigterm) {
        EXPECT_GE(signals.back().at - signals.front().at, 10.0);
        EXPECT_LE(signals.back().at - signals.front().at, 10.0 + tickSlack);
    }
    const std::string console = controls.text(outlet::theText);
    const std::string notice =
        "The server did not quit in " + std::to_string(c.secondsInNotice) + " s: stopped it.";
    EXPECT_NE(console.find(notice), std::string::npos) << console;
    EXPECT_LT(console.find(notice), console.find("Please wait, server is going down..."));
    EXPECT_TRUE(launch.session().stoppedByCorvane);
    EXPECT_EQ(controls.text(outlet::statusMessage), "The server is not running.");
}

// In the last case the grace would be 3600 s, but the request at 110 ends it. The notice then
// gives 10, the seconds the server really had.
INSTANTIATE_TEST_SUITE_P(
    Grace, StubbornServer,
    ::testing::Values(
        StubbornCase{"DefaultSixtySeconds", 0, false, false, 60.0, {SIGTERM}, 60},
        StubbornCase{"FiveSecondsGiven", 5, false, false, 5.0, {SIGTERM}, 5},
        StubbornCase{"IgnoresSigtermToo", 5, true, false, 5.0, {SIGTERM, 0, SIGKILL}, 5},
        StubbornCase{"SecondRequestEndsTheGrace", 3600, false, true, 8.0, {SIGTERM}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupervisionLoop, AServerThatObeysQuitInTimeIsNeverSignalled) {
    launch.serverStopTimeout = [] { return 5; };
    server->quitsIgnored = 2;
    LaunchController& l = launch;
    std::atomic<bool> asked{false};
    server->onTick = [&, this](double now) {
        if (now >= 100 && !asked.exchange(true)) {
            onMainAndWait([&l] { EXPECT_TRUE(l.actions().quitGame(false)); });
        }
    };
    run();
    EXPECT_EQ(server->linesStarting("quit").size(), 3u);
    EXPECT_TRUE(server->signals().empty());
    EXPECT_FALSE(launch.session().stoppedByCorvane);
    EXPECT_EQ(controls.text(outlet::theText).find("did not quit"), std::string::npos);
}

TEST_F(SupervisionLoop, AServerThatDoesNotStartGoesStraightToTheShutdown) {
    server->startFails = true;
    run();
    // The reason given by the server object must reach both the session and the console, where the
    // administrator can read it.
    EXPECT_EQ(launch.session().startFailure(), "the scripted server was told not to start");
    EXPECT_NE(controls.text(outlet::theText).find("the scripted server was told not to start"),
              std::string::npos);
    EXPECT_TRUE(server->lines().empty());
    EXPECT_EQ(controls.text(outlet::statusMessage), "The server is not running.");
    // After the failed start the window must allow another launch, as after a normal run.
    EXPECT_TRUE(controls.enabled(outlet::launchButton));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// An answer 3 s after its "status" (a map change, a loaded machine) is used as soon as it
// is whole: the table, the kick of a banned player; the next poll keeps its own time.
class LateAnswer : public SupervisionLoop, public ::testing::WithParamInterface<bool> {};

TEST_P(LateAnswer, FillsTheTableAndKicksBeforeTheNextPoll) {
    server->tellsEnd = GetParam();
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    controls.setText(outlet::bannedListString, "10.0.0.5");
    server->statusAnswer = [](int) {
        return test::ScriptedServer::statusText(
            "dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}});
    };
    server->answerDelay = [](int n) { return n == 0 ? 3.0 : 0.0; };
    std::vector<std::string> names;
    std::string players;
    Controls& c = controls;
    LaunchController& l = launch;
    server->onTick = [&](double now) {
        if (now < 45 || !players.empty()) return;
        for (const PlayerRow& r : l.session().playerArray()) names.push_back(r.name);
        players = c.text(outlet::noOfPlayers);
    };
    server->endAfter = 70;
    run();
    const auto polls = server->linesStarting("status");
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_THAT(names, ElementsAre("--- AUTOKICKED!", column("Bob")));
    EXPECT_EQ(players, "2 player(s) and 0 bot(s)");
    const auto kicks = server->linesStarting("clientkick 3");
    ASSERT_FALSE(kicks.empty());
    EXPECT_GE(kicks[0].at, polls[0].at + 3);
    EXPECT_LT(kicks[0].at, polls[1].at);
    // Counted from the poll that asked, not from its late answer.
    EXPECT_LE(polls[1].at - polls[0].at, 30 + tickSlack);
}

INSTANTIATE_TEST_SUITE_P(TellsEnd, LateAnswer, ::testing::Bool());

// The server is known to answer from its map line and headings on; its rows may follow.
TEST_F(SupervisionLoop, TheMapLineSaysTheServerRunsBeforeItsRowsCome) {
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    const std::string listing =
        test::ScriptedServer::statusText("dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}});
    const std::size_t rows = listing.find('\n', listing.find("---")) + 1;
    server->statusAnswer = [&](int n) -> std::optional<std::string> {
        if (n == 0) return listing.substr(0, rows);
        return std::nullopt;
    };
    std::pair<std::string, TextColour> between;
    std::size_t rowsBetween = 99;
    Controls& c = controls;
    LaunchController& l = launch;
    test::ScriptedServer& s = *server;
    server->onTick = [&](double now) {
        if (now >= 32 && now < 33) {
            between = {c.text(outlet::manServerStatus), c.colour(outlet::manServerStatus)};
            rowsBetween = l.session().playerArray().size();
        }
        if (now >= 34 && now < 35) s.print(listing.substr(rows));
    };
    server->endAfter = 40;
    run();
    EXPECT_EQ(between, std::pair(std::string("The server is running."), TextColour::black));
    EXPECT_EQ(rowsBetween, 0u);
    EXPECT_EQ(controls.rows(outlet::playerTable).size(), 1u);
}

// Chat from players named "map" and "003" around the answer: the answer is the first
// listing after "status", and chat shaped like one is console text.
struct ChatCase {
    const char* name;
    std::string before, after;  // printed around the answer
    std::vector<Player> players;
    std::size_t kicks;  // "clientkick 3" lines
};

void PrintTo(const ChatCase& c, std::ostream* os) {
    *os << c.name;
}

class ChatAroundTheAnswer : public SupervisionLoop,
                            public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatAroundTheAnswer, IsNotTakenForTheListing) {
    const ChatCase& chat = GetParam();
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    controls.setText(outlet::bannedListString, "10.0.0.5");
    server->statusAnswer = [&chat](int) {
        return chat.before + test::ScriptedServer::statusText("dm/mohdm1", chat.players) +
               chat.after;
    };
    server->endAfter = 40;  // one poll
    run();
    EXPECT_EQ(server->linesStarting("clientkick").size(), chat.kicks);
    EXPECT_EQ(server->linesStarting("clientkick 3").size(), chat.kicks);
    EXPECT_EQ(controls.rows(outlet::playerTable).size(), chat.players.size());
}

const std::string forgedRows =
    "map: gg\nDave: nice shot everyone, really nice\nCarol: thanks a lot my friend, see you\n"
    "003: i play from 10.0.0.5:27960 today ok\n\n";

INSTANTIATE_TEST_SUITE_P(Chat, ChatAroundTheAnswer,
                         ::testing::Values(
                             // The innocent player of slot 3 stays.
                             ChatCase{"ForgedRowsAfterTheAnswer",
                                      "",
                                      forgedRows,
                                      {{3, 5, "Carol", "10.0.0.7"}, {4, 2, "Dave", "10.0.0.8"}},
                                      0},
                             ChatCase{"ForgedRowsBeforeTheAnswer",
                                      forgedRows,
                                      "",
                                      {{3, 5, "Carol", "10.0.0.7"}, {4, 2, "Dave", "10.0.0.8"}},
                                      0},
                             // The banned player is kicked all the same.
                             ChatCase{"APlayerNamedMapAfterTheAnswer",
                                      "",
                                      "map: lol\n",
                                      {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}},
                                      1},
                             ChatCase{"APlayerNamedMapBeforeTheAnswer",
                                      "map: lol\n",
                                      "",
                                      {{3, 5, "Alice", "10.0.0.5"}, {4, 2, "Bob", "10.0.0.6"}},
                                      1}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr std::string_view silentNotice =
    "The server has not answered status for 3 polls: players, bans and announcements wait.";

// Three polls in a row without a listing: the window says so in red and the console log
// records it; "Server is not running." still wins; the next listing clears it.
TEST_F(SupervisionLoop, ASilentServerIsToldAfterThreePollsAndClearedByItsNextListing) {
    set("enableServMess", "0");
    set("leadMessEnabled", "0");
    server->statusAnswer = [](int n) -> std::optional<std::string> {
        if (n <= 3) return std::nullopt;
        if (n <= 5) return "Server is not running.\n";
        return test::ScriptedServer::statusText("dm/mohdm1", {{3, 5, "Alice", "10.0.0.5"}});
    };
    std::vector<std::pair<std::string, TextColour>> shown;
    controls.addListener([&](Outlet o, Aspect) {
        if (o != outlet::manServerStatus) return;
        std::pair<std::string, TextColour> now{controls.text(o), controls.colour(o)};
        if (shown.empty() || shown.back() != now) shown.push_back(now);
    });
    std::size_t rowsWhileSilent = 99;
    int silentPolls = -1;  // as the run's status counts them, before the listing
    LaunchController& l = launch;
    server->onTick = [&](double now) {
        if (now >= 140 && now < 141) {
            rowsWhileSilent = l.session().playerArray().size();
            silentPolls = l.session().silentPolls;
        }
    };
    server->endAfter = 230;  // seven polls
    run();
    EXPECT_EQ(silentPolls, 3);                   // the warning's count
    EXPECT_EQ(launch.session().silentPolls, 0);  // answered again
    // It ended by itself, unasked: the run keeps that until the next launch.
    const std::optional<ServerEnd> end = launch.run().status().serverEnd;
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, ServerEnd::Kind::crashed);
    ASSERT_EQ(server->linesStarting("status").size(), 7u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().first, "Launching the server...");
    shown.erase(shown.begin());
    EXPECT_THAT(shown,
                ElementsAre(std::pair{std::string(silentNotice), TextColour::red},
                            std::pair{std::string("The server is not running."), TextColour::red},
                            std::pair{std::string("The server is running."), TextColour::black}));
    EXPECT_EQ(rowsWhileSilent, 0u);
    const std::string console = controls.text(outlet::theText);
    const std::string notice = "\n" + std::string(silentNotice) + "\n";
    const std::size_t at = console.find(notice);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.find(notice, at + 1), std::string::npos);
    EXPECT_NE(console.find("\nThe server answers status again.\n", at), std::string::npos);
    EXPECT_EQ(controls.rows(outlet::playerTable).size(), 1u);
}

}  // namespace
}  // namespace corvane
