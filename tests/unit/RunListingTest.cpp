// The runs of a control folder as list and the attach dialog find them: real sockets in a
// temporary folder, one served by a real control server.
#include "control/RunListing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ServedRun.h"
#include "TempDir.h"

namespace corvane {

// Shown by name when an expectation fails.
static void PrintTo(const ListedRun& run, std::ostream* os) {
    *os << "{" << run.name << ", " << run.phase << ", " << run.document << "}";
}

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The deadline is a point in time, so each call starts a fresh ten seconds; a value kept from an
// earlier listing would leave the next one less.
Deadline soon() {
    return std::chrono::steady_clock::now() + 10s;
}

// A socket bound and closed again: what a run that has gone leaves behind.
void leaveStaleSocket(const std::string& path) {
    // Closing the descriptor does not unlink the bound path, so the socket file stays in the
    // folder with nobody listening behind it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `copy` writes no terminating null; the zeroed `address` supplies it, so `path` has to be
    // shorter than `sun_path`.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(RunListingTest, ListsTheSocketsThatAnswerByName) {
    test::TempDir dir;
    const std::string folder = dir.file("corvane");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // "main" is set up before "a-second" yet expected after it, which shows that the result is
    // sorted by name and not by age.
    test::ServedRun main(folder + "/main.sock", "main", "/srv/main.corvanebrk");
    test::ServedRun second(folder + "/a-second.sock", "a-second", "/srv/a-second.corvanebrk");
    second.onMain([](test::FakeRun& run) { run.setPhase(RunPhase::running); });
    leaveStaleSocket(folder + "/gone.sock");
    // One entry has the right suffix but is a regular file, the other has the wrong suffix. Like
    // the stale socket, both are passed over without an error.
    test::writeFile(folder + "/notes.sock", "not a socket");
    test::writeFile(folder + "/main.txt", "");

    const RunList list = listLocalRuns(folder, soon());
    EXPECT_EQ(list.error, "");
    EXPECT_THAT(list.runs, ElementsAre(ListedRun{"a-second", "running", "/srv/a-second.corvanebrk"},
                                       ListedRun{"main", "idle", "/srv/main.corvanebrk"}));
}

TEST(RunListingTest, AMissingFolderHoldsNoRunsAndALinkIsRefused) {
    test::TempDir dir;
    const RunList none = listLocalRuns(dir.file("corvane"), soon());
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(none.error, "");

    // The link leads to a folder that exists, so the error can only come from the link itself and
    // not from a missing target.
    ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("linked").c_str()), 0);
    const RunList linked = listLocalRuns(dir.file("linked"), soon());
    EXPECT_TRUE(linked.runs.empty());
    EXPECT_THAT(linked.error, HasSubstr("is not a folder (a link or a file)"));
}

TEST(RunListingTest, ListingLinesAreReadBackAsRuns) {
    const ListedRun run{"main", "running", "/srv/main.corvanebrk"};
    EXPECT_EQ(listedRunLine(run),
              "{\"document\":\"/srv/main.corvanebrk\",\"name\":\"main\",\"phase\":\"running\"}\n");

    struct Case {
        std::string text;
        std::vector<ListedRun> runs;
        std::string error;
    };
    const ListedRun other{"b.2", "idle", "/b.corvanebrk"};
    // Blank lines and a carriage return before the newline are tolerated. A line that is no run
    // fails the whole list: in the "Welcome" case the good first line is dropped too, and the
    // error counts lines from 1. A run with an unusable name is merely skipped, and the lines
    // after it still count.
    const std::vector<Case> cases{
        {"", {}, ""},
        {listedRunLine(run), {run}, ""},
        {listedRunLine(run) + "\n  \r\n" + listedRunLine(other), {run, other}, ""},
        {listedRunLine(run) + "\r\n", {run}, ""},
        // A name no client could pass on is left out.
        {listedRunLine({"../x", "idle", "/x"}) + listedRunLine(other), {other}, ""},
        {listedRunLine(run) + "Welcome to the host!\n", {}, "line 2 of the list is not a run"},
        {"{\"name\":\"main\",\"phase\":\"idle\"}\n", {}, "line 1 of the list is not a run"},
        {"{\"name\":7,\"phase\":\"idle\",\"document\":\"/d\"}\n",
         {},
         "line 1 of the list is not a run"},
    };
    for (const Case& c : cases) {
        const RunList list = runsFromListing(c.text);
        // The input text is streamed into the message because it is all that tells one failing
        // case from another.
        EXPECT_EQ(list.runs, c.runs) << c.text;
        EXPECT_EQ(list.error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace corvane
