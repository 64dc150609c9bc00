/*
 * Checks how a decoded request line becomes calls on the run, an answer line and a record of who
 * asked for what. The fixture joins a fake run, a list of records and a dispatcher that writes to
 * both, and its ask() takes a line through decoding, dispatch and decoding of the answer. Commands
 * must appear in the run's calls and in the records, while reads must leave both empty. Tests that
 * need more than the answer, such as a delayed quit or a subscription, look at the Outcome.
 */
#include "frontends/headless/control-server/ControlDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeRun.h"

namespace corvane::headless {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ControlDispatcherTest : public ::testing::Test {
  protected:
    // A running server with one player, so that reads have something to report in each field. The
    // slot is " 3" with its space, and the order of the two notices matters to the status test.
    ControlDispatcherTest() {
        run.table = {{" 3", "40", "7", "Bob", "1.2.3.4"}};
        run.runStatus.phase = RunPhase::running;
        run.runStatus.map = "obj/mp_palermo_obj";
        run.runStatus.playerCount = 1;
        run.runStatus.restartCount = 2;
        run.runStatus.serverName = "Friday Night";
        run.runStatus.serverMessage = "Welcome to Friday Night";
        run.runStatus.listing = RunStatus::Listing::listed;
        run.runNotices = {"The server is running.", "A message was sent by the admin."};
        run.maps = {"obj/mp_palermo_obj", "dm/mohdm1"};
    }

    // The answer to one line, decoded.
    ControlMessage ask(const std::string& line, ControlDispatcher::Outcome* outcome = nullptr) {
        const DecodedRequest decoded = decodeRequest(line);
        EXPECT_TRUE(decoded.request) << decoded.error;
        ControlDispatcher::Outcome result = dispatcher.handle(*decoded.request, source);
        if (outcome) *outcome = result;
        if (result.answer.empty()) return {};
        const DecodedMessage message = decodeMessage(result.answer);
        EXPECT_TRUE(message.message) << result.answer;
        return message.message.value_or(ControlMessage{});
    }

    // run and records are declared before the dispatcher because it is given the run, and its
    // callback writes to records. Declared after it, they would be destroyed while it still
    // exists.
    test::FakeRun run;
    std::vector<std::string> records;
    ControlDispatcher dispatcher{run, "/srv/main.corvanebrk",
                                 [this](const std::string& line) { records.push_back(line); },
                                 "0123456789abcdef"};
    // User 1000 and process 42 are what the records show as "[ctl uid 1000 pid 42]". The same
    // source must reach the run with each command.
    const CommandSource source{CommandSource::Kind::control, controlClientDetail(1000, 42)};
};

TEST_F(ControlDispatcherTest, EveryCommandGoesThroughTheRunApiWithItsSource) {
    struct Case {
        std::string line;
        std::string command;
        std::string argument;
        std::string record;
    };
    // The run gets the slot exactly as sent, " 3", while the record shows it as "3" with the name
    // and address. cancel_restart is the word used in the request and the record, and
    // cancelRestart is the name of the run's call.
    const std::vector<Case> cases{
        {R"({"id":1,"request":"say","args":{"text":"hello all"}})", "say", "hello all",
         "[ctl uid 1000 pid 42] say hello all"},
        {R"({"id":2,"request":"raw","args":{"command":"g_gametype 4"}})", "raw", "g_gametype 4",
         "[ctl uid 1000 pid 42] raw g_gametype 4"},
        {R"({"id":3,"request":"kick","args":{"slot":" 3","name":"Bob","address":"1.2.3.4"}})",
         "kick", " 3", "[ctl uid 1000 pid 42] kick slot 3 (Bob, 1.2.3.4)"},
        {R"({"id":4,"request":"ban","args":{"slot":" 3","name":"Bob","address":"1.2.3.4"}})", "ban",
         " 3", "[ctl uid 1000 pid 42] ban slot 3 (Bob, 1.2.3.4)"},
        {R"({"id":5,"request":"map","args":{"name":"dm/mohdm1"}})", "map", "dm/mohdm1",
         "[ctl uid 1000 pid 42] map dm/mohdm1"},
        {R"({"id":6,"request":"bots","args":{"count":4}})", "bots", "4",
         "[ctl uid 1000 pid 42] bots 4"},
        {R"({"id":7,"request":"restart"})", "restart", "", "[ctl uid 1000 pid 42] restart"},
        {R"({"id":7,"request":"cancel_restart"})", "cancelRestart", "",
         "[ctl uid 1000 pid 42] cancel_restart"},
        {R"({"id":8,"request":"quit"})", "quit", "", "[ctl uid 1000 pid 42] quit"},
    };
    for (const Case& c : cases) {
        // Both lists are emptied for each row, so that one call and one record can be expected
        // exactly.
        run.calls.clear();
        records.clear();
        const ControlMessage answer = ask(c.line);
        EXPECT_TRUE(answer.ok) << c.line;
        // A command that succeeds has no result to give, so its body is the JSON null.
        EXPECT_EQ(answer.body, "null") << c.line;
        ASSERT_EQ(run.calls.size(), 1u) << c.line;
        EXPECT_EQ(run.calls[0].command, c.command);
        EXPECT_EQ(run.calls[0].argument, c.argument);
        EXPECT_EQ(run.calls[0].source, source);
        EXPECT_THAT(records, ElementsAre(c.record));
    }
}

TEST_F(ControlDispatcherTest, ARefusalOfTheRunComesBackWithItsCodeAndIsRecorded) {
    run.answers["kick"] = CommandResult::refusal(CommandResult::Code::stalePlayer,
                                                 "the player table no longer holds Bob");
    run.answers["map"] = CommandResult::refusal(CommandResult::Code::unknownMap,
                                                "the map x is not among the available maps");
    run.answers["bots"] =
        CommandResult::refusal(CommandResult::Code::badValue, "the number of bots is negative");
    const ControlMessage kick =
        ask(R"({"id":"k","request":"kick","args":{"slot":"3","name":"Bob","address":"5.6.7.8"}})");
    EXPECT_FALSE(kick.ok);
    // An id is kept as JSON text. The string "k" therefore comes back with its quotes, where a
    // number would have none.
    EXPECT_EQ(kick.id, "\"k\"");
    EXPECT_EQ(kick.code, "stale player");
    EXPECT_EQ(kick.error, "the player table no longer holds Bob");
    EXPECT_EQ(ask(R"({"request":"map","args":{"name":"x"}})").code, "unknown map");
    EXPECT_EQ(ask(R"({"request":"bots","args":{"count":-1}})").code, "bad value");
    // The kick was the first request, so its record is the first. A refused command is recorded
    // like any other, with ": refused: " and the run's reason after it.
    EXPECT_THAT(records[0], HasSubstr("kick slot 3 (Bob, 5.6.7.8): refused: the player table "
                                      "no longer holds Bob"));
}

TEST_F(ControlDispatcherTest, ReadsAnswerWithTheRunsStateAndChangeNothing) {
    const ControlMessage hello = ask(R"({"id":1,"request":"hello"})");
    EXPECT_EQ(helloFrom(hello.body), (HelloInfo{1, "/srv/main.corvanebrk", "running",
                                                "Friday Night", "0123456789abcdef"}));
    EXPECT_EQ(playersFrom(ask(R"({"id":2,"request":"players"})").body), run.table);
    const std::string statusBody = ask(R"({"id":3,"request":"status"})").body;
    const auto status = statusFrom(statusBody);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phaseName, "running");
    EXPECT_EQ(status->status, run.runStatus);
    EXPECT_EQ(status->notices, run.runNotices);
    EXPECT_TRUE(status->namesServer);
    EXPECT_TRUE(status->givesMessage);
    // Version 1's lines go with the facts, worded here as the windows word them.
    EXPECT_THAT(statusBody, HasSubstr(R"x("players_line":"1 player(s) and 0 bot(s)")x"));
    // The second notice is sent as server_status and the first as status_message, the same pairing
    // that the clients print as "server:" and "status:".
    EXPECT_THAT(statusBody, HasSubstr(R"("server_status":"A message was sent by the admin.")"));
    EXPECT_THAT(statusBody, HasSubstr(R"("status_message":"The server is running.")"));
    EXPECT_EQ(mapsFrom(ask(R"({"id":4,"request":"maps"})").body), run.maps);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_TRUE(records.empty());
}

TEST(RunInstanceTest, SixteenHexDigitsThatDifferEveryTime) {
    const std::string first = newRunInstance();
    EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{16}"));
    EXPECT_NE(newRunInstance(), first);
}

// Quit with wait acts at once but answers late: the run's quit is called during handle(), the
// answer stays empty and waitForEnd tells the caller to hold on. Once the run has ended, the
// caller gets the answer line from quitAnswer().
TEST_F(ControlDispatcherTest, QuitWithWaitIsAnsweredOnlyOnceTheRunHasEnded) {
    ControlDispatcher::Outcome outcome;
    ask(R"({"id":9,"request":"quit","args":{"wait":true}})", &outcome);
    EXPECT_TRUE(outcome.waitForEnd);
    EXPECT_TRUE(outcome.answer.empty());
    ASSERT_EQ(run.calls.size(), 1u);
    run.runStatus.phase = RunPhase::idle;
    // quitAnswer takes the id as JSON text and reports the phase at the time it is called. The
    // phase was set to idle only after the request, so "idle" here cannot have been stored
    // earlier.
    EXPECT_EQ(phaseFrom(decodeMessage(dispatcher.quitAnswer("9")).message->body), "idle");

    // A quit that is refused is answered at once, waiting or not.
    run.runStatus.phase = RunPhase::running;
    run.answers["quit"] = CommandResult::refusal(CommandResult::Code::wrongPhase, "starting");
    const ControlMessage refused =
        ask(R"({"id":10,"request":"quit","args":{"wait":true}})", &outcome);
    EXPECT_FALSE(outcome.waitForEnd);
    EXPECT_EQ(refused.code, "wrong phase");
}

TEST_F(ControlDispatcherTest, SubscribeAsksTheServerForTheEventsFromTheOffsetGiven) {
    ControlDispatcher::Outcome outcome;
    ask(R"({"id":1,"request":"subscribe","args":{"since_bytes":300}})", &outcome);
    EXPECT_TRUE(outcome.subscribe);
    EXPECT_EQ(outcome.sinceBytes, 300u);
    // The same Outcome is used again after holding 300, so the 0 shows that a missing since_bytes
    // means the start of the stream and is not left over.
    ask(R"({"id":2,"request":"subscribe"})", &outcome);
    EXPECT_EQ(outcome.sinceBytes, 0u);
}

TEST_F(ControlDispatcherTest, OutsideTextInARecordStaysOnItsLine) {
    // The \n in the raw string is a JSON escape, so the decoded name holds a real line feed. The
    // kick is accepted all the same, but the record shows "?" in its place. Otherwise a player's
    // name could begin a line of its own in the log.
    const ControlMessage answer =
        ask(R"({"request":"kick","args":{"slot":"3","name":"Bob\nFAKE: ok","address":"1.2.3.4"}})");
    EXPECT_TRUE(answer.ok);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "[ctl uid 1000 pid 42] kick slot 3 (Bob?FAKE: ok, 1.2.3.4)");
}

TEST_F(ControlDispatcherTest, AnAnswerPastTheLongestLineIsAnErrorThatSaysSo) {
    // Long names of custom maps: the list fits a client up to a mebibyte.
    run.maps.assign(20000, std::string(40, 'm'));
    // 20000 names of 40 bytes with quotes and commas come to about 860,000 bytes, under the
    // 1,048,576 allowed. The 30000 below are over it with the names alone. That answer is replaced
    // by an error that keeps the id, so the client can still match it to its request.
    const ControlMessage fits = ask(R"({"id":4,"request":"maps"})");
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(mapsFrom(fits.body)->size(), 20000u);

    run.maps.assign(30000, std::string(40, 'm'));
    const ControlMessage tooLarge = ask(R"({"id":5,"request":"maps"})");
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_EQ(tooLarge.id, "5");
    EXPECT_EQ(tooLarge.code, "too large");
    EXPECT_THAT(tooLarge.error,
                HasSubstr("longer than the 1048576 a line of the control protocol"));
}

}  // namespace
}  // namespace corvane::headless
