// The control protocol, version 1 (docs/control-protocol.md): newline-delimited JSON between
// a headless run and its clients. Requests and their answers, the events of a subscription,
// encoded and decoded here for both sides, so the run, the terminal clients and the desktop
// speak it the same way. Every encoder answers one whole line, its line feed included; the
// decoders take a line with or without it. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "run/PlayerRow.h"
#include "run/RunApi.h"

namespace corvane {

inline constexpr int kControlProtocolVersion = 1;
// A longer line from a client is refused before it is parsed.
inline constexpr std::size_t kMaxControlLineBytes = 64 * 1024;
// The run's own lines (an answer, an event) are at most as long as what it queues for one
// client; a client refuses a longer one. Answers such as a long map list pass the client's
// limit, which protects the run, not its clients.
inline constexpr std::size_t kMaxRunLineBytes = 1024 * 1024;
// Console text goes out in events of at most this many characters, so that an event stays
// under the line limit even when every character needs a six-byte escape.
inline constexpr std::size_t kConsoleEventChars = 8 * 1024;

enum class RequestKind : std::uint8_t {
    hello,
    players,
    status,
    say,
    raw,
    kick,
    ban,
    map,
    bots,
    restart,
    cancelRestart,
    quit,
    subscribe,
    maps,
};

// The request's name on the wire: "hello", "players", …
std::string_view requestName(RequestKind kind);

struct ControlRequest {
    // The request's id as JSON text ("7", "\"a\"", "null"), given back in its answer.
    std::string id = "null";
    RequestKind kind = RequestKind::hello;
    std::string text;        // say: the text; raw: the command; map: the map's name
    PlayerId player;         // kick, ban
    std::int64_t count = 0;  // bots: the number of bots; subscribe: since_bytes
    bool wait = false;       // quit: answer once the run has ended
    bool operator==(const ControlRequest&) const = default;
};

struct DecodedRequest {
    std::optional<ControlRequest> request;  // nothing when the line is refused
    std::string id = "null";  // the id, as far as it could be read, for the error's answer
    std::string error;        // why the line was refused
};

// Reads one request line: a JSON object with "request", optional "id" (a number, a string
// or null) and optional "args" (an object of the request's own arguments, each of its type).
DecodedRequest decodeRequest(std::string_view line);
std::string encodeRequest(const ControlRequest& request);

// The reason an answer says no, as a word clients can act on.
//   "bad request"  the line was not a request this run takes
//   "no run", "wrong phase", "stale player", "unknown map", "bad value", "refused"
//                  the run's own refusals
//   "too large"    the answer would be longer than kMaxRunLineBytes
//   "overflow"     the client did not read its events and is disconnected
//   "busy"         too many clients
//   "not allowed"  the client is another user's
std::string encodeOk(std::string_view id, std::string_view resultJson = "null");
std::string encodeError(std::string_view id, std::string_view code, std::string_view message);

// Results.
// The optional fields came after the first runs of protocol 1: a run before them leaves
// them out, and its clients keep what they did without them.
struct HelloInfo {
    int protocol = kControlProtocolVersion;
    std::string document;
    std::string phase;
    std::optional<std::string> serverName;  // the run's server name setting
    // Made once per headless program: another one after a reconnect means another run,
    // whose console offsets are not the last one's.
    std::optional<std::string> instance;
    bool operator==(const HelloInfo&) const = default;
};
// A run's status as a client reads it: the facts the wire carries (phase, map, counts, where
// the listing stands, restarts, server name and message) and the run's notices. Version 1's
// status lines and players line are worded on the run's side by run/RunPresentation.h.
struct StatusReport {
    RunStatus status;
    RunNotices notices;
    // The phase as the run named it: a later run may name one this program does not know
    // (status.phase is then idle).
    std::string phaseName;
    // The fields that came after the first runs of protocol 1: such a run leaves them out.
    bool namesServer = false;
    bool givesMessage = false;
    bool operator==(const StatusReport&) const = default;
};
// The JSON text of a result, for encodeOk.
std::string helloJson(const HelloInfo& hello);
// What a run says of itself: every field, the status lines included.
std::string statusJson(const RunStatus& status, const RunNotices& notices);
std::string playersJson(const std::vector<PlayerRow>& players);
std::string phaseJson(std::string_view phase);
std::string mapsJson(const std::vector<std::string>& maps);

// Events.
std::string consoleEvent(std::uint64_t offset, std::string_view text, bool replaced);
// The same text cut into events of at most kConsoleEventChars; the first says replaced.
std::vector<std::string> consoleEvents(std::uint64_t offset, std::string_view text, bool replaced);
std::string phaseEvent(std::string_view phase);
std::string mapEvent(std::string_view map);
std::string playersEvent(const std::vector<PlayerRow>& players);
std::string statusEvent(const RunStatus& status, const RunNotices& notices);

struct ConsoleEvent {
    std::uint64_t offset = 0;  // where the text begins in the run's console stream
    std::string text;
    bool replaced = false;  // the run's console view was cleared before this text
    bool operator==(const ConsoleEvent&) const = default;
};
struct PlayersEvent {
    std::vector<PlayerRow> players;
    bool operator==(const PlayersEvent&) const = default;
};
struct PhaseEvent {
    std::string phase;  // as the run named it
    bool operator==(const PhaseEvent&) const = default;
};
struct MapEvent {
    std::string map;
    bool operator==(const MapEvent&) const = default;
};
// An event as it was read: nothing (monostate) for one this program does not know, or one
// of a known name that is not of its shape.
using RunEvent =
    std::variant<std::monostate, ConsoleEvent, PlayersEvent, PhaseEvent, MapEvent, StatusReport>;

// A line from the run: an answer or an event, read once.
struct ControlMessage {
    enum class Kind : std::uint8_t { answer, event };
    Kind kind = Kind::answer;
    std::string id = "null";  // answers
    bool ok = false;
    std::string code;   // failed answers
    std::string error;  // failed answers
    // The result of an answer as JSON text, for the reader of the request it answers (and
    // for a client that passes it on as it came).
    std::string body;
    RunEvent event;  // events
};
struct DecodedMessage {
    std::optional<ControlMessage> message;
    std::string error;
};
DecodedMessage decodeMessage(std::string_view line);

// The console event of a whole line, or nothing when the line is no console event. Read
// straight from the run's own form of the line (the bulk of what a subscriber gets), any
// other form through the parser.
std::optional<ConsoleEvent> consoleEventOfLine(std::string_view line);

// Readers of a result; nothing when it is not of that shape.
std::optional<HelloInfo> helloFrom(std::string_view json);
std::optional<StatusReport> statusFrom(std::string_view json);
// A players result.
std::optional<std::vector<PlayerRow>> playersFrom(std::string_view json);
// The phase of a quit result.
std::optional<std::string> phaseFrom(std::string_view json);
// A maps result: an array of strings.
std::optional<std::vector<std::string>> mapsFrom(std::string_view json);

// A run as `corvane-headless list --json` gives it, one object a line.
struct ListedRun {
    std::string name;
    std::string phase;
    std::string document;
    bool operator==(const ListedRun&) const = default;
};
std::string listedRunLine(const ListedRun& run);
// Nothing when the line is not such an object.
std::optional<ListedRun> listedRunFrom(std::string_view line);

}  // namespace corvane
