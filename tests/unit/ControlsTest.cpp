/*
 * Checks that a model of controls, addressed by outlet name, tells listeners of changes without
 * losing, repeating or blocking anything. A write stores its value at once and queues an event for
 * the outlet and aspect; events go out when the posted flush runs, or within the write itself if
 * Controls was built without a posting function. The fixture's FakePlatform holds the flush until
 * drain is called. The last tests stop a callback or a post halfway and use the model from another
 * thread, which would hang if a lock were held.
 */
#include "model/Controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "FakePlatform.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using Event = std::pair<std::string, Aspect>;

// platform stands before controls because the posting lambda calls it: members are built in this
// order and destroyed in reverse, so the queue outlives the model that posts to it.
class ControlsTest : public ::testing::Test {
  protected:
    ControlsTest() {
        controls.addListener(
            [this](Outlet o, Aspect a) { events.emplace_back(std::string(o), a); });
    }
    test::FakePlatform platform;
    Controls controls{[this](std::function<void()> fn) { platform.postToMain(std::move(fn)); }};
    std::vector<Event> events;
};

TEST_F(ControlsTest, ChangesReachListenersOnlyWhenTheMainThreadRuns) {
    controls.setText(outlet::serverName, "A");
    controls.setEnabled(outlet::launchButton, false);
    EXPECT_TRUE(events.empty());
    platform.drain();
    EXPECT_THAT(events, ElementsAre(Event{"serverName", Aspect::text},
                                    Event{"launchButton", Aspect::enabled}));
}

TEST_F(ControlsTest, RepeatedChangesBeforeAFlushAreDeliveredOnce) {
    for (int i = 0; i < 100; ++i) controls.setInteger(outlet::setMaxPing, i);
    // An event carries the outlet and aspect but no value, so a hundred writes shrink to one event
    // and a listener reads the latest value, 99, from the model.
    platform.drain();
    EXPECT_THAT(events, ElementsAre(Event{"setMaxPing", Aspect::integer}));
    EXPECT_EQ(controls.integer(outlet::setMaxPing), 99);
}

TEST_F(ControlsTest, AChangeAfterAFlushIsDeliveredAgainOncePerFlush) {
    for (int round = 0; round < 3; ++round) {
        controls.setInteger(outlet::setMaxPing, round);
        controls.setText(outlet::theText, "x");
        controls.appendTextCapped(outlet::theText, "y", 16384);
        // setText and appendTextCapped change the same aspect of the same outlet and share one
        // event; with the integer that makes 2 a round, 6 over three rounds.
        EXPECT_EQ(controls.pendingEventCount(), 2u);
        platform.drain();
        EXPECT_EQ(controls.pendingEventCount(), 0u);
    }
    EXPECT_EQ(events.size(), 6u);
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{"theText", Aspect::text}), 3);
}

TEST_F(ControlsTest, TheAdministratorsOwnEditsAreNotEchoed) {
    controls.setText(outlet::serverName, "typed", Origin::user);
    controls.setInteger(outlet::setGameSpy, 0, Origin::user);
    platform.drain();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(controls.text(outlet::serverName), "typed");
    EXPECT_EQ(controls.integer(outlet::setGameSpy), 0);
}

TEST_F(ControlsTest, AnAliasNamesTheSameControl) {
    controls.setInteger(outlet::enableServMess, 1);
    EXPECT_EQ(controls.integer(outlet::servMessEnabled), 1);
    controls.setInteger(outlet::servMessEnabled, 0);
    EXPECT_EQ(controls.integer(outlet::enableServMess), 0);
    platform.drain();
    // Both writes reached one control, so one event is left, and it bears the canonical name, not
    // the alias.
    EXPECT_THAT(events, ElementsAre(Event{"enableServMess", Aspect::integer}));
}

TEST(ControlsSynchronous, AListenerThatWritesAControlDoesNotDeadlock) {
    Controls controls;  // no main-thread queue: listeners run at once
    std::vector<std::string> seen;
    controls.addListener([&](Outlet o, Aspect) {
        seen.emplace_back(o);
        if (o == outlet::serverName) {
            // This write runs inside the outer setText on the same thread, so a non-recursive lock
            // held around listeners would block here for good. The nested event is for
            // serverNameLabel, which fails the test above, and so the recursion ends.
            controls.setText(outlet::serverNameLabel, controls.text(outlet::serverName));
        }
    });
    controls.setText(outlet::serverName, "X");
    EXPECT_THAT(seen, ElementsAre("serverName", "serverNameLabel"));
    EXPECT_EQ(controls.text(outlet::serverNameLabel), "X");
}

// A window that closes in answer to one event stops listening at once: the events of the
// same flush that follow are not told to it.
TEST_F(ControlsTest, AListenerRemovedDuringAFlushHearsNothingMore) {
    std::vector<Event> heard;
    int second = 0;
    // Registered before first, this listener hears serverName and is removed just after, in the
    // middle of the flush, with adminName already queued.
    second =
        controls.addListener([&](Outlet o, Aspect a) { heard.emplace_back(std::string(o), a); });
    const int first = controls.addListener([&](Outlet o, Aspect) {
        if (o == outlet::serverName) controls.removeListener(second);
    });
    controls.setText(outlet::serverName, "A");
    controls.setText(outlet::adminName, "B");
    platform.drain();
    controls.setText(outlet::adminName, "C");
    platform.drain();
    EXPECT_THAT(heard, ElementsAre(Event{"serverName", Aspect::text}));
    EXPECT_THAT(events,
                ElementsAre(Event{"serverName", Aspect::text}, Event{"adminName", Aspect::text},
                            Event{"adminName", Aspect::text}));
    // The lambda refers to the local second, while controls belongs to the fixture and outlives
    // this body, so the listener is taken out here.
    controls.removeListener(first);
}

TEST_F(ControlsTest, WritersOnTwoThreadsLoseNothing) {
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i) controls.appendText(outlet::theText, "b");
    });
    for (int i = 0; i < 2000; ++i) controls.appendText(outlet::theText, "a");
    // Joined before the read so that both loops are complete. How the letters interleave is left
    // open; the counts alone are checked.
    other.join();
    const std::string text = controls.text(outlet::theText);
    EXPECT_EQ(text.size(), 4000u);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 2000);
}

TEST(ControlsInitialState, WindowsButTheMainOneStartHidden) {
    Controls controls;
    EXPECT_TRUE(controls.visible(outlet::mainWindow));
    EXPECT_FALSE(controls.visible(outlet::managementWindow));
    EXPECT_FALSE(controls.visible(outlet::prefsPanel));
}

TEST(Outlets, NamesAreUniqueAndAliasesAreNotListed) {
    std::set<std::string_view> names;
    for (const auto& info : allOutlets()) EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_EQ(names.count(outlet::servMessEnabled), 0u);
    EXPECT_EQ(canonicalOutlet(outlet::servMessEnabled), outlet::enableServMess);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(ControlsTextTap, SeesEveryWriteInOrderIncludingThoseTheCapReplaces) {
    Controls controls;
    std::string seen;
    int replacements = 0;
    controls.setTextTap(outlet::theText, [&](std::string_view text, bool replaced) {
        if (replaced) ++replacements;
        seen.append(text);
    });
    controls.setText(outlet::theText, "banner\n");
    // The cap is compared with the length before the append, so the text may grow past it, here to
    // 17, and the next append is the one that starts afresh with "b". The two replacements are
    // that one and the first setText.
    controls.appendTextCapped(outlet::theText, std::string(10, 'a'), 12);  // 7 <= 12: appended
    controls.appendTextCapped(outlet::theText, "b", 12);                   // 17 > 12: replaced
    controls.appendText(outlet::theText, "\nnotice\n");
    controls.setText(outlet::serverName, "not tapped");
    EXPECT_EQ(seen, "banner\naaaaaaaaaab\nnotice\n");
    EXPECT_EQ(replacements, 2);
    EXPECT_EQ(controls.text(outlet::theText), "b\nnotice\n");
}

// A tap or listener that waits holds no lock of the model: while it waits, other threads
// read and write every control, the tapped one included, and nothing is lost or reordered.
TEST(ControlsTextTap, AWaitingTapOrListenerHoldsNoLockOfTheModel) {
    for (const bool viaListener : {false, true}) {
        Controls controls;
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::string seen;
        if (viaListener) {
            controls.addListener([&](Outlet o, Aspect) {
                // The other thread's writes come through this listener too; they must not wait,
                // and a second set_value on the promise would throw.
                if (o == outlet::serverName && controls.text(outlet::serverName) == "first") {
                    entered.set_value();
                    released.wait();
                }
            });
        }
        controls.setTextTap(outlet::theText, [&](std::string_view text, bool) {
            seen.append(text);
            if (!viaListener && text == "first") {
                entered.set_value();
                released.wait();
            }
        });
        std::thread writer([&] {
            if (viaListener) {
                controls.setText(outlet::serverName, "first");
            } else {
                controls.appendTextCapped(outlet::theText, "first", 100);
            }
        });
        entered.get_future().wait();
        // Started once the callback is known to be waiting, so a lock held around it would make
        // these calls time out.
        auto others = std::async(std::launch::async, [&] {
            controls.setText(outlet::adminName, "x");
            controls.appendTextCapped(outlet::theText, "second", 100);
            return controls.text(outlet::theText) + "|" + controls.text(outlet::adminName);
        });
        const bool finished =
            others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Releasing and joining come before the assertion, because leaving the scope with writer
        // still joinable would terminate the program, and the future from std::async waits for its
        // task when destroyed.
        release.set_value();
        writer.join();
        ASSERT_TRUE(finished) << (viaListener ? "listener" : "tap");
        // With the listener, "first" went to serverName and theText holds "second" alone; with the
        // tap, "first" is already stored while its tap still waits.
        EXPECT_EQ(others.get(), viaListener ? "second|x" : "firstsecond|x");
        EXPECT_EQ(seen, viaListener ? "second" : "firstsecond");
    }
}

// Posting to the main thread takes the front end's locks, so the model's own is not held
// then: another thread reads the model while a write is still posting its flush.
TEST(ControlsPosting, APostWaitingForTheFrontEndHoldsNoLockOfTheModel) {
    Controls* model = nullptr;
    std::vector<std::function<void()>> posted;
    bool readWhilePosting = false;
    std::future<std::string> reader;  // outlives the post, so a failing wait still ends
    Controls controls{[&](std::function<void()> fn) {
        // The read needs a thread of its own: a recursive lock would let the posting thread in and
        // hide that it is held.
        reader = std::async(std::launch::async, [&] { return model->text(outlet::adminName); });
        readWhilePosting = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        posted.push_back(std::move(fn));
    }};
    model = &controls;
    controls.setText(outlet::adminName, "x");
    EXPECT_TRUE(readWhilePosting);
    EXPECT_EQ(reader.get(), "x");
    ASSERT_EQ(posted.size(), 1u);
}

}  // namespace
}  // namespace corvane
