// Where the attach dialog's host field points, and what the attached window's title and
// status line say about the connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/AttachTargets.h"
#include "app/AttachedView.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;

TEST(AttachPlace, AnEmptyFieldIsThisMachineAndAnythingElseAHostForSsh) {
    for (const char* empty : {"", "   ", "\t"}) {
        const AttachPlace place = attachPlaceOf(empty);
        EXPECT_TRUE(place.ok()) << '"' << empty << '"';
        EXPECT_FALSE(place.ssh);
        EXPECT_EQ(place.machine(), thisMachine());
    }
    const AttachPlace remote = attachPlaceOf("admin@moh1.example.org:2222");
    ASSERT_TRUE(remote.ok()) << remote.error;
    ASSERT_TRUE(remote.ssh);
    EXPECT_EQ(remote.ssh->user, "admin");
    EXPECT_EQ(remote.ssh->port, 2222);
    // The title names the machine, not how it is logged in to.
    EXPECT_EQ(remote.machine(), "moh1.example.org");
}

TEST(AttachPlace, AHostThatSshWouldReadAsAnOptionIsRefused) {
    for (const char* bad : {"-oProxyCommand=touch", "admin@-host", "host:99999", "a host"}) {
        const AttachPlace place = attachPlaceOf(bad);
        EXPECT_FALSE(place.ok()) << bad;
        EXPECT_FALSE(place.ssh) << bad;
        // Nothing is listed for it, and the listing says why.
        EXPECT_EQ(listRunsOf(place, {}, std::chrono::steady_clock::now()).error, place.error);
    }
}

TEST(AttachedWindow, TheTitleAndTheStatusLineSayWhereTheRunIsAndHowItsConnectionStands) {
    EXPECT_EQ(attachedWindowTitle("Front line", "moh1"), "Front line on moh1 \u2014 Corvane");
    RemoteRun::ConnectionState state;
    EXPECT_EQ(connectionLine(state, "main", "moh1", "").text, "Connecting to main on moh1...");
    state.state = RemoteRun::Connection::attached;
    EXPECT_EQ(connectionLine(state, "main", "moh1", "").text, "Attached to main on moh1.");
    EXPECT_EQ(connectionLine(state, "main", "moh1", "The server is running.").text,
              "The server is running.");
    state.state = RemoteRun::Connection::lost;
    state.reason = "No host key is known.\nHost key verification failed.";
    const ConnectionLine lost = connectionLine(state, "main", "moh1", "The server is running.");
    EXPECT_EQ(lost.text, "Connection lost: No host key is known. Host key verification failed.");
    EXPECT_EQ(lost.colour, TextColour::red);
}

}  // namespace
}  // namespace corvane
