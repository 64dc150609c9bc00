/*
 * Checks the line protocol between a run and its clients, one JSON object to a line, by writing
 * lines and reading them back and by feeding in broken ones. Requests go through encodeRequest and
 * decodeRequest, while answers and events go through their encoders and decodeMessage, whose body
 * is then read by functions such as playersFrom and statusFrom. Console events also have a reader
 * of their own, consoleEventOfLine, which must agree with the general one. The last tests cover
 * LineSplitter, which cuts a stream into lines, and ConsoleBacklog, which keeps the newest console
 * text by its offset.
 */
#include "control/ControlProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventIn.h"
#include "control/ConsoleBacklog.h"
#include "control/ControlConnection.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;

struct Malformed {
    std::string line;
    std::string error;  // a part of the error
    std::string id;     // the id the error answer carries
};

class MalformedRequestTest : public ::testing::TestWithParam<Malformed> {};

// A refusal carries both a reason and an id, so that the error answer can still be matched to its
// request.
TEST_P(MalformedRequestTest, IsRefusedWithItsReason) {
    const DecodedRequest decoded = decodeRequest(GetParam().line);
    EXPECT_FALSE(decoded.request) << GetParam().line;
    EXPECT_THAT(decoded.error, HasSubstr(GetParam().error)) << GetParam().line;
    EXPECT_EQ(decoded.id, GetParam().id) << GetParam().line;
}

// The id is "null" as long as none could be read: broken JSON, a line that is not an object, or an
// id of the wrong type. Once the id is good, each later error carries it, even for an unknown
// request. The 200 nested brackets are balanced, so only the limit on depth refuses them. The
// count 99999999999 is a whole number but too large for bots.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedRequestTest,
    ::testing::Values(
        Malformed{"{\"id\": 1, \"request\": \"players\"", "not valid JSON (at byte", "null"},
        Malformed{"players", "not valid JSON", "null"},
        Malformed{"{\"request\": \"say\", \"args\": {\"text\": \"\xff\"}}", "not valid JSON",
                  "null"},
        Malformed{std::string(200, '[') + std::string(200, ']'), "nests more than", "null"},
        Malformed{"[1, 2]", "a request is a JSON object", "null"},
        Malformed{"\"hello\"", "a request is a JSON object", "null"},
        Malformed{"{\"id\": 1.5, \"request\": \"players\"}", "\"id\" must be", "null"},
        Malformed{"{\"id\": [1], \"request\": \"players\"}", "\"id\" must be", "null"},
        Malformed{"{\"id\": 3}", "no \"request\" field", "3"},
        Malformed{"{\"id\": \"x\", \"request\": 5}", "\"request\" must be a string", "\"x\""},
        Malformed{"{\"id\": 4, \"request\": \"reboot\"}", "unknown request \"reboot\"", "4"},
        Malformed{"{\"id\": 4, \"request\": \"players\", \"extra\": 1}", "unknown field \"extra\"",
                  "4"},
        Malformed{"{\"id\": 5, \"request\": \"players\", \"args\": []}",
                  "\"args\" must be an object", "5"},
        Malformed{"{\"id\": 5, \"request\": \"players\", \"args\": {\"all\": true}}",
                  "players takes no argument \"all\"", "5"},
        Malformed{"{\"id\": 6, \"request\": \"say\"}", "say needs the argument \"text\"", "6"},
        Malformed{"{\"id\": 6, \"request\": \"say\", \"args\": {\"text\": 7}}",
                  "\"text\" of say must be a string", "6"},
        Malformed{"{\"id\": 6, \"request\": \"raw\", \"args\": {\"command\": \"a\\nquit\"}}",
                  "must be one line", "6"},
        Malformed{"{\"id\": 7, \"request\": \"kick\", \"args\": {\"slot\": 3, \"name\": \"Bob\", "
                  "\"address\": \"1.2.3.4\"}}",
                  "\"slot\" of kick must be a string", "7"},
        Malformed{"{\"id\": 7, \"request\": \"ban\", \"args\": {\"slot\": \"3\"}}",
                  "ban needs the argument \"name\"", "7"},
        Malformed{"{\"id\": 8, \"request\": \"bots\", \"args\": {\"count\": \"4\"}}",
                  "\"count\" of bots must be a whole number", "8"},
        Malformed{"{\"id\": 8, \"request\": \"bots\", \"args\": {\"count\": 2.5}}",
                  "must be a whole number", "8"},
        Malformed{"{\"id\": 8, \"request\": \"bots\", \"args\": {\"count\": 99999999999}}",
                  "out of range", "8"},
        Malformed{"{\"id\": 9, \"request\": \"quit\", \"args\": {\"wait\": \"yes\"}}",
                  "\"wait\" of quit must be true or false", "9"},
        Malformed{"{\"id\": 10, \"request\": \"subscribe\", \"args\": {\"since_bytes\": -1}}",
                  "must not be negative", "10"},
        Malformed{"{\"id\": 11, \"request\": \"map\", \"args\": {\"name\": null}}",
                  "\"name\" of map must be a string", "11"},
        Malformed{"{\"id\": 12, \"request\": \"maps\", \"args\": {\"all\": true}}",
                  "maps takes no argument \"all\"", "12"}));

TEST(ControlProtocolTest, ALineOverTheLimitIsRefusedBeforeItIsParsed) {
    // Without the length limit this would be a valid request, as JSON allows the spaces before the
    // closing brace. It is 19 + 65536 + 1 = 65556 bytes long, so only its length can be the
    // reason.
    const std::string line =
        "{\"request\": \"hello\"" + std::string(kMaxControlLineBytes, ' ') + "}";
    const DecodedRequest decoded = decodeRequest(line);
    EXPECT_FALSE(decoded.request);
    EXPECT_THAT(decoded.error, HasSubstr("longer than 65536 bytes"));
}

TEST(ControlProtocolTest, ALineWithANulByteIsRefusedWhereverItStands) {
    // The parser would take the NUL for the end of the line and read a whole request
    // before it.
    const std::string request = std::string(R"({"id":1,"request":"status"})") + '\0' + "junk";
    const DecodedRequest decoded = decodeRequest(request);
    EXPECT_FALSE(decoded.request);
    EXPECT_THAT(decoded.error, HasSubstr("NUL byte (at byte 27)"));
    EXPECT_FALSE(
        decodeRequest(std::string(R"({"request":"say","args":{"text":"a)") + '\0' + R"("}})")
            .request);
    // The same rule holds in the other direction, for answers and for console events, which have
    // their own reader.
    const std::string answer = std::string(R"({"id":1,"ok":true,"result":null})") + '\0' + "x";
    EXPECT_FALSE(decodeMessage(answer).message);
    EXPECT_FALSE(consoleEventOfLine(std::string(R"({"event":"console","offset":0,"text":"a)") +
                                    '\0' + R"("})"));
}

TEST(ControlProtocolTest, TheRunsOwnLinesMayPassTheLimitOfARequestUpToAMebibyte) {
    // Each name takes 24 bytes, two quotes and about one comma, so 3000 of them need some 81,000
    // bytes. That is past the 65536 of a request but well within the mebibyte a run may send.
    const std::vector<std::string> maps(3000, std::string(24, 'm'));
    const std::string answer = encodeOk("5", mapsJson(maps));
    ASSERT_GT(answer.size(), kMaxControlLineBytes);
    const auto decoded = decodeMessage(answer);
    ASSERT_TRUE(decoded.message) << decoded.error;
    EXPECT_EQ(mapsFrom(decoded.message->body), maps);

    // The string alone fills the whole limit, so the quotes and the rest of the answer push the
    // line over it.
    const std::string tooLong = encodeOk("5", "\"" + std::string(kMaxRunLineBytes, 'm') + "\"");
    EXPECT_THAT(decodeMessage(tooLong).error, HasSubstr("longer than 1048576 bytes"));
}

TEST(ControlProtocolTest, RequestsSurviveTheirOwnEncoding) {
    std::vector<ControlRequest> requests;
    for (RequestKind kind :
         {RequestKind::hello, RequestKind::players, RequestKind::status, RequestKind::say,
          RequestKind::raw, RequestKind::kick, RequestKind::ban, RequestKind::map,
          RequestKind::bots, RequestKind::restart, RequestKind::cancelRestart, RequestKind::quit,
          RequestKind::subscribe, RequestKind::maps}) {
        ControlRequest r;
        r.id = "12";
        r.kind = kind;
        // Sets only the field that the kind carries and leaves the others at their defaults. The
        // comparison at the end covers the whole request, so it also shows that decoding fills in
        // nothing extra. A new kind has to be added to the list above, and here too if it has an
        // argument.
        switch (kind) {
            case RequestKind::say:
                r.text = "hello \"all\"\tof you";
                break;
            case RequestKind::raw:
                r.text = "sv_maxclients 8";
                break;
            case RequestKind::map:
                r.text = "obj/mp_palermo_obj";
                break;
            case RequestKind::kick:
            case RequestKind::ban:
                r.player = {" 3", "Bob \\o/", "1.2.3.4"};
                break;
            case RequestKind::bots:
                // A negative count survives decoding. The protocol checks only that it is a whole
                // number in range, and leaves the refusal to the run.
                r.count = -2;
                break;
            case RequestKind::quit:
                r.wait = true;
                break;
            case RequestKind::subscribe:
                // An offset in the console stream may pass 32 bits: 12345678901 is above
                // 4,294,967,296. The range of a count thus depends on the request, as bots refuses
                // a number of this size.
                r.count = 12345678901;
                break;
            default:
                break;
        }
        requests.push_back(r);
    }
    for (const ControlRequest& r : requests) {
        const std::string line = encodeRequest(r);
        ASSERT_EQ(line.back(), '\n');
        // The only line feed is the one that ends the line. One inside a text would split the
        // request in two for the reader, so it must be escaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        const DecodedRequest decoded = decodeRequest(line);
        ASSERT_TRUE(decoded.request) << line << ": " << decoded.error;
        EXPECT_EQ(*decoded.request, r) << line;
    }
}

TEST(ControlProtocolTest, IdsOfEveryKindComeBackAsGiven) {
    // The ids are JSON text, so the string has its quotes and the number has none. Each goes from
    // request to answer unchanged, and a request without an id is treated as one with null.
    for (const std::string id : {"7", "-3", "\"abc\"", "null"}) {
        const DecodedRequest decoded =
            decodeRequest("{\"id\": " + id + ", \"request\": \"status\"}");
        ASSERT_TRUE(decoded.request) << decoded.error;
        EXPECT_EQ(decoded.request->id, id);
        const DecodedMessage answer = decodeMessage(encodeOk(decoded.request->id));
        ASSERT_TRUE(answer.message);
        EXPECT_EQ(answer.message->id, id);
    }
    EXPECT_EQ(decodeRequest("{\"request\": \"status\"}").request->id, "null");
}

TEST(ControlProtocolTest, AnswersAndEventsReadBackAsTheyWereWritten) {
    const std::vector<PlayerRow> rows{{" 1", "12", "4", "Alice \"A\"", "10.0.0.1"},
                                      {" 2", "bot", "0", "Bot", "0.0.0.0"}};
    const auto players = decodeMessage(encodeOk("1", playersJson(rows)));
    ASSERT_TRUE(players.message);
    EXPECT_TRUE(players.message->ok);
    EXPECT_EQ(playersFrom(players.message->body), rows);

    StatusReport status;
    status.status.phase = RunPhase::running;
    status.status.map = "obj/mp_palermo_obj";
    status.status.playerCount = 2;
    status.status.botCount = 1;
    status.status.listing = RunStatus::Listing::listed;
    status.status.restartCount = 3;
    status.status.serverName = "Friday Night";
    status.status.serverMessage = "Welcome to \"Friday Night\"";
    status.notices = {"The server is running.", "A message was sent."};
    status.phaseName = "running";
    status.namesServer = true;
    status.givesMessage = true;
    const std::string statusLine = encodeOk("2", statusJson(status.status, status.notices));
    EXPECT_EQ(statusFrom(decodeMessage(statusLine).message->body), status);
    EXPECT_NE(statusLine.find(R"x("players_line":"2 player(s) and 1 bot(s)")x"), std::string::npos);
    // The status event carries the same fields as the answer to a status request, so both must
    // read back as the same report.
    const auto statusEventLine = decodeMessage(statusEvent(status.status, status.notices));
    EXPECT_EQ(test::eventIn<StatusReport>(*statusEventLine.message), status);

    const HelloInfo hello{1, "/srv/moh/main.corvanebrk", "idle", "Friday Night",
                          "9f86d081884c7d65"};
    EXPECT_EQ(helloFrom(decodeMessage(encodeOk("3", helloJson(hello))).message->body), hello);

    const std::vector<std::string> maps{"obj/mp_palermo_obj", "dm/mohdm1"};
    EXPECT_EQ(mapsFrom(decodeMessage(encodeOk("5", mapsJson(maps))).message->body), maps);
    // An empty list of maps reads back as an empty list, not as nullopt, which stands for a body
    // that could not be read.
    EXPECT_EQ(mapsFrom(mapsJson({})), std::vector<std::string>{});

    const auto refused = decodeMessage(encodeError("4", "stale player", "Bob has left"));
    ASSERT_TRUE(refused.message);
    EXPECT_FALSE(refused.message->ok);
    EXPECT_EQ(refused.message->code, "stale player");
    EXPECT_EQ(refused.message->error, "Bob has left");

    const auto event = decodeMessage(playersEvent(rows));
    EXPECT_EQ(event.message->kind, ControlMessage::Kind::event);
    EXPECT_EQ(test::eventIn<PlayersEvent>(*event.message), PlayersEvent{rows});
    EXPECT_EQ(test::eventIn<PhaseEvent>(*decodeMessage(phaseEvent("quitting")).message),
              PhaseEvent{"quitting"});
    EXPECT_EQ(test::eventIn<MapEvent>(*decodeMessage(mapEvent("dm/mohdm1")).message),
              MapEvent{"dm/mohdm1"});
    // An event of a name this program does not know, or of a known name and another shape,
    // carries nothing.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        decodeMessage(R"({"event":"weather","sky":"grey"})").message->event));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        decodeMessage(R"({"event":"map","name":"dm/mohdm1"})").message->event));
}

// The server's name and message, and the run's instance, came later in protocol 1: a run before
// them leaves them out, and a field of the wrong type makes the result unreadable as any other
// would.
TEST(ControlProtocolTest, TheLaterFieldsMayBeMissingButNotMistyped) {
    struct Case {
        std::string hello;
        std::optional<HelloInfo> read;
    };
    const std::vector<Case> hellos{
        {R"({"protocol":1,"document":"/d","phase":"idle"})", HelloInfo{1, "/d", "idle", {}, {}}},
        {R"({"protocol":1,"document":"/d","phase":"idle","server_name":""})",
         HelloInfo{1, "/d", "idle", "", {}}},
        {R"({"protocol":1,"document":"/d","phase":"idle","server_name":7})", std::nullopt},
        {R"({"protocol":1,"document":"/d","phase":"idle","instance":"ab12"})",
         HelloInfo{1, "/d", "idle", {}, "ab12"}},
        {R"({"protocol":1,"document":"/d","phase":"idle","instance":12})", std::nullopt},
    };
    for (const Case& c : hellos) EXPECT_EQ(helloFrom(c.hello), c.read) << c.hello;

    // Left without its closing brace, so that each check below can add fields or close it as it
    // is. All the fields here are ones that an early run sends.
    const std::string older =
        R"({"phase":"running","map":"","player_count":0,"bot_count":0,"status_message":"",)"
        R"("server_status":"","players_line":"","restart_count":0)";
    const auto before = statusFrom(older + "}");
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->namesServer);
    EXPECT_FALSE(before->givesMessage);
    // The older line says nothing of a listing, so the report falls back to none and does not take
    // the zero counts for a listing that was read.
    EXPECT_EQ(before->status.listing, RunStatus::Listing::none);
    const auto named = statusFrom(older + R"(,"server_name":"A","server_message":"Hi"})");
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->namesServer);
    EXPECT_EQ(named->status.serverName, "A");
    EXPECT_TRUE(named->givesMessage);
    EXPECT_EQ(named->status.serverMessage, "Hi");
    // A phase of a later run is kept by its name.
    const auto later = statusFrom(R"({"phase":"resting","map":"","player_count":0,)"
                                  R"("bot_count":0,"status_message":"","server_status":"",)"
                                  R"("players_line":"","restart_count":0})");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->phaseName, "resting");
    EXPECT_FALSE(runPhaseOfName(later->phaseName));
    // null counts as a wrong type, not as a missing field, so the whole status is refused.
    EXPECT_FALSE(statusFrom(older + R"(,"server_message":null})"));
    EXPECT_FALSE(statusFrom(older + R"(,"server_name":["A"]})"));

    for (const std::string bad : {"{}", "null", R"(["a",2])", R"("a")"}) {
        EXPECT_FALSE(mapsFrom(bad)) << bad;
    }
}

TEST(ControlProtocolTest, ConsoleTextKeepsEveryCharacterAndStaysValidJson) {
    std::string text;
    // Starts at 1 because a line with a NUL is refused. The range holds the quote, the backslash,
    // the line feed and the other control characters, each of which needs an escape in JSON.
    for (int c = 1; c < 0x80; ++c) text += static_cast<char>(c);
    text += "\xe9";  // not 7-bit: the console never holds it, and it must not break the line
    const std::string line = consoleEvent(42, text, true);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto message = decodeMessage(line);
    ASSERT_TRUE(message.message) << message.error;
    const auto event = test::eventIn<ConsoleEvent>(*message.message);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->offset, 42u);
    EXPECT_TRUE(event->replaced);
    // The one byte that is not 7-bit becomes a single "?", so the text keeps its length.
    EXPECT_EQ(event->text, text.substr(0, text.size() - 1) + "?");
}

// consoleEventOfLine must give the same result for the program's own spelling as for any other
// valid one. Anything else must give nothing, even where a simple match on the start and end of
// the line would succeed.
TEST(ControlProtocolTest, AConsoleLineReadsTheSameInEveryFormItMayTake) {
    std::string text;
    for (int c = 1; c < 0x80; ++c) text += static_cast<char>(c);
    const ConsoleEvent expected{77, text, true};
    EXPECT_EQ(consoleEventOfLine(consoleEvent(77, text, true)), expected);
    EXPECT_EQ(consoleEventOfLine(consoleEvent(0, "", false)), (ConsoleEvent{0, "", false}));
    // Another writer's spelling of the same event goes through the parser.
    EXPECT_EQ(consoleEventOfLine(R"({"text": "a\u0041\/b", "replaced": true, "offset": 77,
                                     "event": "console"})"),
              (ConsoleEvent{77, "aA/b", true}));
    EXPECT_EQ(consoleEventOfLine(R"({"event":"console","offset":5,"text":"caf\u00e9"})"),
              (ConsoleEvent{5, "caf\xc3\xa9", false}));
    // What is not a console event, or not JSON, is none.
    EXPECT_FALSE(consoleEventOfLine(phaseEvent("running")));
    // The bare quote ends the string too early. In the next line the backslash escapes the closing
    // quote, so the string never ends.
    EXPECT_FALSE(consoleEventOfLine(R"({"event":"console","offset":5,"text":"a"b"})"));
    EXPECT_FALSE(consoleEventOfLine(R"({"event":"console","offset":5,"text":"a\"})"));
    EXPECT_FALSE(consoleEventOfLine(R"({"event":"console","offset":-5,"text":"a"})"));
    // Not JSON, though the quick path might have taken it.
    EXPECT_FALSE(consoleEventOfLine(R"({"event":"console","offset":05,"text":"a"})"));
    // JSON allows neither a raw control character in a string nor bytes that are not UTF-8. The 05
    // above fails because a number may not start with an extra zero.
    EXPECT_FALSE(consoleEventOfLine("{\"event\":\"console\",\"offset\":5,\"text\":\"a\x01\"}"));
    EXPECT_FALSE(consoleEventOfLine("{\"event\":\"console\",\"offset\":5,\"text\":\"\xff\"}"));
    // This is 2^64 - 1, the largest unsigned 64-bit value. It is refused although it would fit
    // that type, so a reader must not accept each number that merely parses.
    EXPECT_FALSE(
        consoleEventOfLine(R"({"event":"console","offset":18446744073709551615,"text":"a"})"));
}

TEST(ControlProtocolTest, LongConsoleTextIsCutIntoEventsUnderTheLineLimit) {
    // Every character escaped to six bytes: the worst case for the line's length.
    const std::string text(3 * kConsoleEventChars + 5, '\x01');
    // Three full pieces and one of five characters make four events. Their offsets are 100, 100 +
    // n, 100 + 2n and 100 + 3n, with n for kConsoleEventChars.
    const auto events = consoleEvents(100, text, true);
    ASSERT_EQ(events.size(), 4u);
    std::uint64_t offset = 100;
    std::string joined;
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_LT(events[i].size(), kMaxControlLineBytes);
        const auto event = test::eventIn<ConsoleEvent>(*decodeMessage(events[i]).message);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->offset, offset);
        // Only the first event says that the text replaces what came before. If a later one did,
        // the client would drop the pieces it had just received.
        EXPECT_EQ(event->replaced, i == 0);
        offset += event->text.size();
        joined += event->text;
    }
    EXPECT_EQ(joined, text);
}

TEST(ControlProtocolTest, MessagesThatAreNotTheProtocolAreRefused) {
    EXPECT_FALSE(decodeMessage("{\"id\": 1}").message);
    EXPECT_FALSE(decodeMessage("{\"event\": 3}").message);
    EXPECT_FALSE(decodeMessage("[]").message);
    EXPECT_FALSE(playersFrom("[{\"slot\": 1}]"));
    // A known event with a bad field is still a message, but one without a payload. The lines
    // above it, which have no usable "ok" or "event", are no message at all.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        decodeMessage("{\"event\": \"console\", \"offset\": -1, \"text\": \"x\"}").message->event));
}

TEST(LineSplitterTest, AtTheEndOfTheStreamALastLineWithoutALineFeedIsTaken) {
    LineSplitter lines(16);
    lines.feed("one\ntw");
    EXPECT_EQ(lines.next(), "one");
    // "tw" has no line feed yet, so it is held back. The "o" completes the word, but only finish()
    // makes a line of it, as no line feed will follow.
    EXPECT_EQ(lines.next(), std::nullopt);
    lines.feed("o");
    lines.finish();
    EXPECT_EQ(lines.next(), "two");
    EXPECT_EQ(lines.next(), std::nullopt);
    EXPECT_EQ(lines.buffered(), 0u);
    EXPECT_FALSE(lines.overlong());
}

// The limit of 8 counts the bytes of a line without its line feed, and "cd" and "ef" from two
// chunks join into one line.
TEST(LineSplitterTest, SplitsAcrossChunksAndRefusesAnOverlongLine) {
    LineSplitter lines(8);
    lines.feed("ab\ncd");
    EXPECT_EQ(lines.next(), "ab");
    EXPECT_EQ(lines.next(), std::nullopt);
    lines.feed("ef\n12345678\n");
    EXPECT_EQ(lines.next(), "cdef");
    EXPECT_EQ(lines.next(), "12345678");  // exactly the limit
    EXPECT_FALSE(lines.overlong());
    // Nine bytes without a line feed can no longer become a valid line, so the splitter reports it
    // at once. Waiting for the end would let the buffer grow with whatever is sent.
    lines.feed("123456789");  // past the limit before its end has come
    EXPECT_EQ(lines.next(), std::nullopt);
    EXPECT_TRUE(lines.overlong());
}

// Offsets count from the start of the stream, not of the kept text, so they stay valid when old
// text is dropped. since() returns the text from the offset asked for, the offset it really starts
// at, and whether something is missing in between.
TEST(ConsoleBacklogTest, KeepsTheNewestTextWithItsOffsets) {
    ConsoleBacklog backlog(10);
    backlog.append("abcdef");
    EXPECT_EQ(backlog.since(0).text, "abcdef");
    EXPECT_FALSE(backlog.since(0).gap);
    EXPECT_EQ(backlog.since(4).text, "ef");
    EXPECT_EQ(backlog.since(4).offset, 4u);
    // An offset equal to the total is a client that has everything, so it gets an empty text.
    EXPECT_EQ(backlog.since(6).text, "");

    // 6 + 5 + 3 = 14 bytes have now been added and 10 are kept, so the text starts at offset 4 and
    // "abcd" has gone. Asking for 12 gives the last two bytes, with no gap because they are still
    // held.
    for (const char c : std::string("01234")) backlog.append(std::string(1, c));  // small chunks
    backlog.append("xyz");
    EXPECT_EQ(backlog.total(), 14u);
    const auto all = backlog.since(0);  // the start has gone
    EXPECT_TRUE(all.gap);
    EXPECT_EQ(all.offset, 4u);
    EXPECT_EQ(all.text, "ef01234xyz");
    const auto later = backlog.since(12);
    EXPECT_FALSE(later.gap);
    EXPECT_EQ(later.text, "yz");
    // An offset the stream never reached belongs to another run of the program.
    const auto other = backlog.since(99);
    EXPECT_TRUE(other.gap);
    EXPECT_EQ(other.text, "ef01234xyz");

    // A single piece larger than the whole backlog keeps only its own end. The total is 14 + 25 =
    // 39, so the ten bytes left start at 29.
    backlog.append(std::string(25, 'q'));
    EXPECT_EQ(backlog.since(0).text, std::string(10, 'q'));
    EXPECT_EQ(backlog.since(0).offset, 29u);
}

}  // namespace
}  // namespace corvane
