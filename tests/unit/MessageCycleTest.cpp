#include "schedule/MessageCycle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/Clock.h"

namespace corvane {
namespace {

const std::string kAd = "say *** this server is run by Corvane for Mac OSX! (www.example.org) ***";

using Sends = std::vector<std::pair<double, std::string>>;  // seconds after start, line sent

struct Timeline {
    const char* title;
    const char* servMessText;
    int servMessTime;
    int servMessWait;
    double offFrom;  // messages switched off (the step not called) in [offFrom, offTo)
    double offTo;
    double until;
    Sends expected;
};

void PrintTo(const Timeline& t, std::ostream* os) {
    *os << t.title;
}

// The loop as it paces itself: one-second ticks, and a quarter second after every line sent.
Sends runTimeline(const Timeline& t) {
    VirtualClock clock;
    const TimePoint start = clock.now();
    MessageCycle cycle(t.servMessText, "www.example.org", start, t.servMessTime);
    Sends sent;
    while (clock.elapsed().count() < t.until) {
        clock.sleepFor(Duration(1.0));
        const double at = clock.elapsed().count();
        if (at >= t.offFrom && at < t.offTo) continue;
        const auto step = cycle.step(clock.now(), t.servMessTime, t.servMessWait);
        if (step.command) {
            sent.emplace_back(at, *step.command);
            clock.sleepFor(Duration(0.25));
        }
    }
    return sent;
}

class MessageCycleTimeline : public ::testing::TestWithParam<Timeline> {};

TEST_P(MessageCycleTimeline, SendsEachLineAtItsTick) {
    EXPECT_EQ(runTimeline(GetParam()), GetParam().expected);
}

const Timeline kTimelines[] = {
    // The deadline at 240 s has not passed at 240 s itself; the second line's wait runs from
    // the first line's deadline (248), not from when it went out; the tick that finds the
    // wait after the second line over takes the empty entry left by normalisation.
    {"TwoLinesWait8Every4Minutes",
     "first\nsecond\n",
     4,
     8,
     0,
     0,
     530,
     {{241, "say first"},
      {248.25, "say second"},
      {257.5, kAd},
      {505.75, "say first"},
      {513, "say second"},
      {522.25, kAd}}},
    // Held after the first line; on resuming, the overdue deadlines let the rest follow on
    // consecutive ticks, and the next cycle counts from the end of this one.
    {"SwitchedOffHoldsTheCycle",
     "first\nsecond\n",
     4,
     8,
     242,
     300,
     550,
     {{241, "say first"}, {300.25, "say second"}, {302.5, kAd}, {544.75, "say first"}}},
    {"SwitchedOffBeforeTheFirstLine",
     "first\n",
     1,
     5,
     0,
     100,
     110,
     {{100, "say first"}, {102.25, kAd}}},
    {"NoMessageTextStillAdvertises", "", 1, 10, 0, 0, 140, {{62, kAd}, {132.25, kAd}}},
    // Doubled line feeds give empty entries, each skipped at a tick of its own.
    {"EmptyLinesInTheMiddle",
     "a\n\n\nb",
     1,
     2,
     0,
     0,
     70,
     {{61, "say a"}, {64.25, "say b"}, {65.5, kAd}}},
    {"HostileMessageLine", "x;quit \"q\"", 1, 2, 0, 0, 63, {{61, "say x,quit 'q'"}, {62.25, kAd}}},
};

INSTANTIATE_TEST_SUITE_P(Timelines, MessageCycleTimeline, ::testing::ValuesIn(kTimelines),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(MessageCycle, ListIsTheLinesThenTheAdvertisingLine) {
    EXPECT_EQ(buildMessageList("one\n\ntwo\n", "host.example"),
              (std::vector<std::string>{"one", "", "two", "",
                                        "*** this server is run by Corvane for Mac OSX! "
                                        "(host.example) ***"}));
}

TEST(MessageCycle, DisplayShowsMessageLinesButNeverTheAdvertisingLine) {
    VirtualClock clock;
    MessageCycle cycle("hello\n", "h", clock.now(), 1);
    std::vector<std::string> shown;
    for (int tick = 0; tick < 130; ++tick) {
        clock.sleepFor(Duration(1.0));
        const auto step = cycle.step(clock.now(), 1, 3);
        if (step.display) shown.push_back(*step.display);
    }
    // Two cycles: each shows its message line once and nothing for the advertising line.
    EXPECT_EQ(shown, (std::vector<std::string>{"hello", "hello"}));
}

TEST(MessageCycle, SettingsAreReadAtEachStep) {
    VirtualClock clock;
    MessageCycle cycle("a\nb", "h", clock.now(), 1);
    clock.advance(Duration(61));
    ASSERT_EQ(cycle.step(clock.now(), 1, 30).command, "say a");
    // The wait after "a" is the one in force when "a" went out: 30 s from the 60 s deadline,
    // whatever wait the later steps are given.
    clock.advance(Duration(90 - 61));
    EXPECT_FALSE(cycle.step(clock.now(), 1, 5).command);
    clock.advance(Duration(1));
    ASSERT_EQ(cycle.step(clock.now(), 1, 30).command, "say b");
    clock.advance(Duration(31));
    ASSERT_EQ(cycle.step(clock.now(), 1, 30).command, kAd.substr(0, kAd.find('(')) + "(h) ***");
    clock.advance(Duration(31));
    // The list is used up: the next cycle uses the period set now, 5 minutes.
    EXPECT_FALSE(cycle.step(clock.now(), 5, 30).command);
    EXPECT_EQ(cycle.position(), 0u);
    clock.advance(Duration(300));
    EXPECT_FALSE(cycle.step(clock.now(), 1, 30).command);
    clock.advance(Duration(1));
    EXPECT_EQ(cycle.step(clock.now(), 1, 30).command, "say a");
}

}  // namespace
}  // namespace corvane
