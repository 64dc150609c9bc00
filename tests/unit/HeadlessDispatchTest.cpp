// The headless program's commands as run API calls: what each line becomes, rows of the
// table named by number, refusals reported as the run words them, the quit request.
#include "frontends/headless/HeadlessDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "FakeRun.h"
#include "common/UniqueFd.h"
#include "frontends/headless/InputReader.h"

namespace corvane::headless {
namespace {

using ::testing::ElementsAre;
using Kind = CommandSource::Kind;

// The number, score and ping keep their padding, as in "  1" and "  40", so the tests notice any
// trimming on the way to the run or to the listing.
PlayerRow row(std::string num, std::string name, std::string address) {
    PlayerRow r;
    r.num = std::move(num);
    r.name = std::move(name);
    r.address = std::move(address);
    r.score = "    5";
    r.ping = "  40";
    return r;
}

// Each test gets a fake run in the running phase with two players, Alice in row 1 and Bob in row
// 2. Their player numbers, 1 and 12, differ from the rows for Bob, so a mix-up of row and number
// shows.
class HeadlessDispatchTest : public ::testing::Test {
  protected:
    HeadlessDispatchTest() {
        run.runStatus.phase = RunPhase::running;
        run.table = {row("  1", "Alice", "10.0.0.5"), row(" 12", "Bob", "10.0.0.6")};
    }
    // Flattens the recorded calls into "command argument" strings for easy comparison, and checks
    // on the way that each call names the terminal as its source.
    std::vector<std::string> commands() const {
        std::vector<std::string> seen;
        for (const auto& call : run.calls) {
            EXPECT_EQ(call.source.kind, Kind::terminal) << call.command;
            // The argument is appended with its padding: "kick" with " 12" gives two spaces in the
            // result, and "ban" with "  1" gives three.
            seen.push_back(call.command + (call.argument.empty() ? "" : " " + call.argument));
        }
        return seen;
    }

    test::FakeRun run;
    std::vector<std::string> reported;
    // Declared after run and reported because its initializer uses both; members are built in the
    // order of declaration and destroyed in reverse.
    CommandDispatch dispatch{run, [this](const std::string& line) { reported.push_back(line); }};
};

TEST_F(HeadlessDispatchTest, EachLineBecomesItsCommand) {
    for (const char* line :
         {"hello all", "/sv_maxclients 8", "", "!kick 2", "!ban 1", "!map obj/mp_palermo_obj",
          "!bots 04", "!restart", "!restart cancel"}) {
        dispatch.handleLine(line);
    }
    // Nine lines give eight calls, since the empty line sends nothing. Plain text becomes "say", a
    // leading slash is taken off for "raw", "04" arrives as "4", and row 2 is turned into the
    // player number 12.
    EXPECT_THAT(commands(),
                ElementsAre("say hello all", "raw sv_maxclients 8", "kick  12", "ban   1",
                            "map obj/mp_palermo_obj", "bots 4", "restart", "cancelRestart"));
    EXPECT_TRUE(reported.empty());
}

TEST_F(HeadlessDispatchTest, ARowNamesTheWholePlayerAsTheTableListsIt) {
    dispatch.handleLine("!kick 2");
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].argument, " 12");
    // The table has two rows, so row 3 is answered by the dispatcher itself and the number of
    // calls stays at one.
    dispatch.handleLine("!kick 3");
    EXPECT_EQ(run.calls.size(), 1u);
    EXPECT_THAT(reported, ElementsAre("there is no row 3 (see !players)"));
}

TEST_F(HeadlessDispatchTest, ARefusalIsReportedInTheRunsWords) {
    // The fake run gives these results for the commands of the same name, and their messages must
    // reach the report callback unchanged.
    run.answers["ban"] =
        CommandResult::refusal(CommandResult::Code::stalePlayer, "the table no longer holds Bob");
    run.answers["map"] = CommandResult::refusal(CommandResult::Code::unknownMap,
                                                "the map dm/x is not among the available maps");
    dispatch.handleLine("!ban 2");
    dispatch.handleLine("!map dm/x");
    EXPECT_THAT(reported, ElementsAre("the table no longer holds Bob",
                                      "the map dm/x is not among the available maps"));
}

TEST_F(HeadlessDispatchTest, WithoutARunOnlyThePlayersAndHelpAnswer) {
    // Idle phase and empty table together stand for a program without a server. "!players" reads
    // the last listing and still answers, while the console line and "!quit" are turned down
    // before any call to the run.
    run.runStatus.phase = RunPhase::idle;
    run.table.clear();
    dispatch.handleLine("!players");
    dispatch.handleLine("hello");
    dispatch.handleLine("!quit");
    EXPECT_TRUE(run.calls.empty());
    EXPECT_THAT(reported, ElementsAre("no players in the last listing", "no server is running",
                                      "no server is running"));
}

TEST_F(HeadlessDispatchTest, PlayersAreListedByRowAsTheKickAndBanNameThem) {
    dispatch.handleLine("!players");
    // The first number is the row that "!kick" and "!ban" take; the second is the player's number
    // from the table, printed with its padding.
    EXPECT_THAT(reported, ElementsAre("1:   1 | Alice |     5 |   40 | 10.0.0.5",
                                      "2:  12 | Bob |     5 |   40 | 10.0.0.6"));
}

// The dispatcher remembers the first request: SIGTERM asks for an orderly quit, and the SIGINT
// after it becomes stopNow. The signal's name serves only as the start of the reported line here,
// so the order decides and not the signal.
TEST_F(HeadlessDispatchTest, TheFirstRequestToEndQuitsAndTheNextStopsTheServer) {
    dispatch.requestQuit("SIGTERM");
    EXPECT_TRUE(dispatch.quitRequested());
    dispatch.requestQuit("SIGINT");
    EXPECT_THAT(commands(), ElementsAre("quit", "stopNow"));
    EXPECT_THAT(reported, ElementsAre("SIGTERM: shutting the server down",
                                      "SIGINT again: stopping the server now"));
}

TEST_F(HeadlessDispatchTest, ARelaunchCalledOffBetweenTwoRunsCountsAsTheAdministratorsEnd) {
    dispatch.handleLine("!restart cancel");  // while the server runs: a restart to call off
    EXPECT_FALSE(dispatch.relaunchCancelled());
    // The same line now means something else: with no server up and a relaunch pending, calling it
    // off leaves nothing to wait for. The call still goes to the run in both phases.
    run.runStatus.phase = RunPhase::waitingToRestart;
    dispatch.handleLine("!restart cancel");
    EXPECT_TRUE(dispatch.relaunchCancelled());
    EXPECT_THAT(commands(), ElementsAre("cancelRestart", "cancelRestart"));
}

TEST(InputReader, GivesLineByLineAndEndsWhileItsInputStaysOpen) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The owners of both pipe ends live outside the inner block, so the descriptor the reader
    // borrows through get() stays open until the reader is gone.
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    {
        // The callback may run on the reader's own thread, hence the mutex around lines and the
        // notification that wakes the wait below.
        InputReader reader(readEnd.get(), [&](std::string line) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
            changed.notify_all();
        });
        // The second line is cut in two writes, "sec" and "ond", so the reader may see it in
        // pieces and has to hold back the unfinished part until its newline comes.
        const std::string typed = "first\nsec";
        ASSERT_EQ(::write(writeEnd.get(), typed.data(), typed.size()),
                  static_cast<ssize_t>(typed.size()));
        ASSERT_EQ(::write(writeEnd.get(), "ond\n", 4), 4);
        // Declared after the reader and therefore released before the reader's destructor runs,
        // which leaves the mutex free for a callback that is still finishing.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() == 2; }));
    }  // the writer is still open: the reader is woken, not left waiting for input
    EXPECT_THAT(lines, ElementsAre("first", "second"));
}

}  // namespace
}  // namespace corvane::headless
