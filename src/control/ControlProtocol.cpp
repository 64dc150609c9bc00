/*
 * Turns control requests, answers and events into one-line JSON and back, for both ends of the
 * connection. Outside text goes through parseLine, which bounds size and depth, and is then
 * checked field by field; a decoder gives a complete value or nothing, and decodeRequest and
 * decodeMessage also say why. An id is held as JSON text, so it can be pasted into an answer and
 * compared as a string. Console text has a path of its own: consoleEvent writes it by table and
 * ownConsoleEvent reads back exactly that form, with the general parser as the fallback. Each
 * writer and its reader must therefore change together.
 */
#include "control/ControlProtocol.h"
#include "run/RunPresentation.h"

#include <array>
#include <charconv>
#include <climits>
#include <nlohmann/json.hpp>
#include <vector>

namespace corvane {

namespace {

using Json = nlohmann::json;

// Requests are two levels deep; anything much deeper is no request and is not built.
constexpr std::size_t kMaxDepth = 8;

// Builds the value from the parser's events (the library's own builder is internal to
// it), refusing deep nesting and keeping where a parse failed.
class LimitedSax {
  public:
    // The handlers below return true to go on and false to stop the parse; root stays null until
    // the first value arrives.
    explicit LimitedSax(Json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    // Only binary formats carry binary values; a line of text never does.
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    // One key is enough for nested objects as well: a member is put in its parent as soon as its
    // value begins, before an inner key can overwrite key_.
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        // The position is the only detail kept; parseLine puts it in its message when the depth
        // limit was not the cause.
        errorAt_ = position;
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    std::size_t errorAt() const { return errorAt_; }

  private:
    // Where a new value goes: the root, the end of the open array, or the open object's
    // member of the last key (a repeated key keeps its last value).
    Json& place(Json&& value) {
        // Nothing is open only for the outermost value, which becomes the root itself.
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        // The subscript makes the member, or finds the one an earlier equal key made; the
        // assignment then replaces it.
        Json& member = parent[key_];
        member = std::move(value);
        return member;
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    // The containers still open are never moved: nothing is added to a parent while its
    // last child is open.
    bool open(Json container) {
        // open_ holds the containers around the new one: the eighth level opens with 7 in it, the
        // ninth finds 8 and stops the parse.
        if (open_.size() >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        // The container is moved to its final place first and its address taken there, so that
        // later values land in the tree and not in a temporary.
        open_.push_back(&place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    std::string key_;
    bool tooDeep_ = false;
    std::size_t errorAt_ = 0;
};

std::string_view withoutLineEnd(std::string_view line) {
    // The order matters: for "x\r\n" the line feed goes first and lays bare the carriage return.
    // At most one of each is removed.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The value of a line, or the reason it is none.
std::optional<Json> parseLine(std::string_view line, std::string& error,
                              std::size_t maxBytes = kMaxRunLineBytes) {
    // Checked before any parsing. Callers strip the line end first, so it does not count;
    // decodeRequest passes a limit of its own, the other callers use the default.
    if (line.size() > maxBytes) {
        error = "the line is longer than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    // The parser takes a NUL byte for the end of its input and would read what stands
    // before it as the whole line.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) {
        error = "the line holds a NUL byte (at byte " + std::to_string(nul) + ")";
        return std::nullopt;
    }
    Json value;
    LimitedSax sax(value);
    // The parser is strict by default, so text after the first complete value is an error too, and
    // a line holds exactly one value.
    if (!Json::sax_parse(line.begin(), line.end(), &sax)) {
        error = sax.tooDeep()
                    ? "the line nests more than " + std::to_string(kMaxDepth) + " levels"
                    : "the line is not valid JSON (at byte " + std::to_string(sax.errorAt()) + ")";
        return std::nullopt;
    }
    return value;
}

// Invalid UTF-8 from outside text (a document path) is replaced rather than refused.
std::string dumped(const Json& value) {
    // An indent of -1 writes everything on one line, and line feeds inside strings are escaped, so
    // the result can be framed by a single line feed. Characters past ASCII stay as UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string line(const Json& value) {
    std::string text = dumped(value);
    text += '\n';
    return text;
}

// Shown in an error, so a client sees what it sent, cut short.
std::string shownText(std::string_view text) {
    // The cut is made in bytes and may split a UTF-8 character; dumped() then replaces the broken
    // piece, so the message stays valid. It also adds the quotes and escapes.
    constexpr std::size_t kShown = 40;
    const bool cut = text.size() > kShown;
    return dumped(Json(std::string(text.substr(0, kShown)) + (cut ? "…" : "")));
}

// Read both ways, by requestKindOf and requestName. The count must grow with the list: a size
// larger than the entries would leave some with an empty name, and a request named "" would then
// be found.
constexpr std::array<std::pair<RequestKind, std::string_view>, 14> kRequestNames{{
    {RequestKind::hello, "hello"},
    {RequestKind::players, "players"},
    {RequestKind::status, "status"},
    {RequestKind::say, "say"},
    {RequestKind::raw, "raw"},
    {RequestKind::kick, "kick"},
    {RequestKind::ban, "ban"},
    {RequestKind::map, "map"},
    {RequestKind::bots, "bots"},
    {RequestKind::restart, "restart"},
    {RequestKind::cancelRestart, "cancel_restart"},
    {RequestKind::quit, "quit"},
    {RequestKind::subscribe, "subscribe"},
    {RequestKind::maps, "maps"},
}};

std::optional<RequestKind> requestKindOf(std::string_view name) {
    for (const auto& [kind, text] : kRequestNames) {
        if (text == name) return kind;
    }
    return std::nullopt;
}

// The arguments a request takes, each with its JSON type.
enum class ArgType : std::uint8_t { text, line, integer, boolean };
// One row for each argument; decodeRequest uses the rows to refuse unknown names, to ask for
// missing ones and to check types.
struct ArgumentRule {
    std::string_view name;
    ArgType type;
    bool required;
};

std::vector<ArgumentRule> argumentsOf(RequestKind kind) {
    // The names here must match those encodeRequest writes, or a client's own request would be
    // refused. A kind that falls to the default takes no arguments, so giving it one is an error.
    switch (kind) {
        case RequestKind::say:
            return {{"text", ArgType::line, true}};
        case RequestKind::raw:
            return {{"command", ArgType::line, true}};
        case RequestKind::kick:
        case RequestKind::ban:
            return {{"slot", ArgType::text, true},
                    {"name", ArgType::text, true},
                    {"address", ArgType::text, true}};
        case RequestKind::map:
            return {{"name", ArgType::line, true}};
        case RequestKind::bots:
            return {{"count", ArgType::integer, true}};
        case RequestKind::quit:
            return {{"wait", ArgType::boolean, false}};
        case RequestKind::subscribe:
            return {{"since_bytes", ArgType::integer, false}};
        default:
            return {};
    }
}

// A line that goes to the server as typed must stay one line (a tab is part of a line).
bool holdsControlCharacter(std::string_view text) {
    // The cast is needed where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // below 0x20, and pass for a control character.
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

std::string typeName(ArgType type) {
    switch (type) {
        case ArgType::text:
        case ArgType::line:
            return "a string";
        case ArgType::integer:
            return "a whole number";
        case ArgType::boolean:
            return "true or false";
    }
    return "a value";
}

// Checks one argument; its value goes into the request.
std::optional<std::string> takeArgument(const ArgumentRule& rule, const Json& value,
                                        ControlRequest& request) {
    // Begins each message, for example "count" of bots; request.kind must be set before this is
    // called, as it also decides ranges and targets below.
    const std::string where =
        "\"" + std::string(rule.name) + "\" of " + std::string(requestName(request.kind));
    switch (rule.type) {
        case ArgType::text:
        case ArgType::line: {
            if (!value.is_string()) return where + " must be " + typeName(rule.type);
            const auto& text = value.get_ref<const std::string&>();
            if (rule.type == ArgType::line && holdsControlCharacter(text)) {
                return where + " must be one line, without control characters";
            }
            // The argument's name picks the field. "name" means a player for kick and ban but the
            // map itself for map, which therefore falls through to request.text along with "text"
            // and "command".
            if (rule.name == "slot") {
                request.player.slot = text;
            } else if (rule.name == "name" && request.kind != RequestKind::map) {
                request.player.name = text;
            } else if (rule.name == "address") {
                request.player.address = text;
            } else {
                request.text = text;
            }
            return std::nullopt;
        }
        case ArgType::integer: {
            // Only numbers written as integers pass: 5 does, 5.0 is a floating-point value and
            // does not.
            if (!value.is_number_integer()) return where + " must be " + typeName(rule.type);
            // This has to come before the signed read: 9223372036854775808 is one past INT64_MAX
            // and would come out negative.
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
                return where + " is out of range";
            }
            const auto number = value.get<std::int64_t>();
            // count is 64 bits wide because subscribe keeps a stream offset in it; for bots it
            // must also fit an int, so 2147483648 is refused.
            if (request.kind == RequestKind::bots && (number < INT_MIN || number > INT_MAX)) {
                return where + " is out of range";
            }
            // An offset counts from the start of the stream, so there is nothing before 0 to ask
            // for.
            if (request.kind == RequestKind::subscribe && number < 0) {
                return where + " must not be negative";
            }
            request.count = number;
            return std::nullopt;
        }
        case ArgType::boolean:
            if (!value.is_boolean()) return where + " must be " + typeName(rule.type);
            request.wait = value.get<bool>();
            return std::nullopt;
    }
    return std::nullopt;
}

Json playerJson(const PlayerRow& row) {
    // playersOf reads these five back and drops the whole list if one is absent or not a string;
    // num travels under the name "slot".
    return Json{{"slot", row.num},
                {"name", row.name},
                {"score", row.score},
                {"ping", row.ping},
                {"address", row.address}};
}

Json playersArray(const std::vector<PlayerRow>& players) {
    // Made an array explicitly, so that no players give [] and not null, which playersOf would
    // refuse.
    Json rows = Json::array();
    for (const PlayerRow& row : players) rows.push_back(playerJson(row));
    return rows;
}

Json statusObject(const RunStatus& s, const RunNotices& notices) {
    // Shared by the status answer and the status event, so both have the same fields. The player
    // listing travels as the text of playersLine, from which statusOf rebuilds it.
    return Json{{"phase", std::string(runPhaseName(s.phase))},
                {"map", s.map},
                {"player_count", s.playerCount},
                {"bot_count", s.botCount},
                {"status_message", notices.status},
                {"server_status", notices.server},
                {"players_line", playersLine(s)},
                {"restart_count", s.restartCount},
                {"server_name", s.serverName},
                {"server_message", s.serverMessage}};
}

// The JSON escape of each byte that needs one; empty for the bytes that go as they are.
struct EscapeTable {
    std::array<std::array<char, 7>, 256> forms{};
    constexpr EscapeTable() {
        constexpr char hex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            forms[c] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
        }
        // The short forms must come after the loop, which has just given these control characters
        // their long ones. Each byte from 0x80 up becomes one '?', so the decoded text keeps one
        // character for each byte and the stream offsets still agree.
        forms['\n'] = {'\\', 'n', 0};
        forms['\r'] = {'\\', 'r', 0};
        forms['\t'] = {'\\', 't', 0};
        forms['"'] = {'\\', '"', 0};
        forms['\\'] = {'\\', '\\', 0};
        // The console is 7-bit text; any other byte would make the line invalid UTF-8.
        for (int c = 0x80; c < 0x100; ++c) forms[c] = {'?', 0};
    }
};
constexpr EscapeTable kEscapes;

// Console text is the bulk of what a subscriber gets: escaped by table, copying the runs
// of plain characters whole.
void appendEscaped(std::string& out, std::string_view text) {
    // run marks the first byte not yet copied. For "ab", a line feed and "cd", the loop copies
    // "ab" and the two-character escape, and the append after it copies "cd".
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        // The unsigned cast keeps the index within 0..255 where char is signed.
        const auto& form = kEscapes.forms[static_cast<unsigned char>(*p)];
        if (form[0] == 0) continue;
        out.append(run, p);
        out.append(form.data());
        run = p + 1;
    }
    out.append(run, end);
}

std::optional<Json> parsedObject(std::string_view json) {
    // The readers built on this report only that there is no usable value, so the parser's reason
    // is dropped.
    std::string ignored;
    auto value = parseLine(withoutLineEnd(json), ignored);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<std::string> stringField(const Json& object, const char* key) {
    // A missing field and one of another type look the same to the caller, which treats both as a
    // malformed object.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> integerField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// A field a run may leave out: false only when it is there and no string.
bool optionalString(const Json& object, const char* key, std::optional<std::string>& out) {
    // Three cases: absent gives true and leaves out empty, a string gives true and fills it,
    // anything else, null included, gives false and spoils the whole object.
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::optional<int> intField(const Json& object, const char* key) {
    const auto value = integerField(object, key);
    // The range is checked on the 64-bit value, before the cast could cut it down to some other
    // number.
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::vector<PlayerRow>> playersOf(const Json& rows) {
    if (!rows.is_array()) return std::nullopt;
    std::vector<PlayerRow> players;
    for (const Json& row : rows) {
        if (!row.is_object()) return std::nullopt;
        PlayerRow player;
        const auto slot = stringField(row, "slot");
        const auto name = stringField(row, "name");
        const auto score = stringField(row, "score");
        const auto ping = stringField(row, "ping");
        const auto address = stringField(row, "address");
        // One incomplete row rejects the list as a whole, so a caller never takes a shortened list
        // for the full one. Extra fields in a row are ignored.
        if (!slot || !name || !score || !ping || !address) return std::nullopt;
        player.num = *slot;
        player.name = *name;
        player.score = *score;
        player.ping = *ping;
        player.address = *address;
        players.push_back(std::move(player));
    }
    return players;
}

}  // namespace

std::string_view requestName(RequestKind kind) {
    // A linear search through the same table that decoding uses; the return after it is reached
    // only for a kind the table lacks.
    for (const auto& [k, text] : kRequestNames) {
        if (k == kind) return text;
    }
    return "hello";
}

DecodedRequest decodeRequest(std::string_view text) {
    DecodedRequest decoded;
    std::string error;
    const auto value = parseLine(withoutLineEnd(text), error, kMaxControlLineBytes);
    if (!value) {
        decoded.error = error;
        return decoded;
    }
    if (!value->is_object()) {
        decoded.error = "a request is a JSON object";
        return decoded;
    }
    // The id is taken before the remaining checks, so that a refusal for any later reason can
    // still carry it.
    if (const auto id = value->find("id"); id != value->end()) {
        if (!id->is_null() && !id->is_number_integer() && !id->is_string()) {
            decoded.error = "\"id\" must be a whole number, a string or null";
            return decoded;
        }
        // Kept as JSON text: the number 7 becomes 7 and the string "a" keeps its quotes, which is
        // the form encodeOk and encodeError paste in.
        decoded.id = dumped(*id);
    }
    // Unknown fields are refused and not skipped, so a misspelt "args" does not pass as a request
    // without arguments.
    for (const auto& [key, unused] : value->items()) {
        if (key != "id" && key != "request" && key != "args") {
            decoded.error = "unknown field " + shownText(key) + " (a request has \"id\", " +
                            "\"request\" and \"args\")";
            return decoded;
        }
    }
    const auto name = value->find("request");
    if (name == value->end()) {
        decoded.error = "the request has no \"request\" field";
        return decoded;
    }
    if (!name->is_string()) {
        decoded.error = "\"request\" must be a string";
        return decoded;
    }
    const auto kind = requestKindOf(name->get_ref<const std::string&>());
    if (!kind) {
        decoded.error = "unknown request " + shownText(name->get_ref<const std::string&>());
        return decoded;
    }
    ControlRequest request;
    request.id = decoded.id;
    request.kind = *kind;
    // Stands in when "args" is absent or null, so the checks below need no special case: required
    // arguments are then reported as missing in the usual way.
    static const Json noArguments = Json::object();
    const Json* args = &noArguments;
    if (const auto given = value->find("args"); given != value->end() && !given->is_null()) {
        if (!given->is_object()) {
            decoded.error = "\"args\" must be an object";
            return decoded;
        }
        args = &*given;
    }
    const std::vector<ArgumentRule> rules = argumentsOf(*kind);
    // Unknown names are reported before missing ones, so a misspelt argument is named as the
    // client wrote it.
    for (const auto& [key, unused] : args->items()) {
        bool known = false;
        for (const ArgumentRule& rule : rules) known = known || rule.name == key;
        if (!known) {
            decoded.error =
                std::string(requestName(*kind)) + " takes no argument " + shownText(key);
            return decoded;
        }
    }
    // Walking the rules and not the given keys is what finds a missing argument; an optional one
    // left out keeps the default of ControlRequest.
    for (const ArgumentRule& rule : rules) {
        const auto it = args->find(rule.name);
        if (it == args->end()) {
            if (rule.required) {
                decoded.error = std::string(requestName(*kind)) + " needs the argument \"" +
                                std::string(rule.name) + "\" (" + typeName(rule.type) + ")";
                return decoded;
            }
            continue;
        }
        if (auto problem = takeArgument(rule, *it, request)) {
            decoded.error = *problem;
            return decoded;
        }
    }
    // Set only here, after the last check, so a returned request has passed all of them and one
    // that failed leaves only the error.
    decoded.request = std::move(request);
    return decoded;
}

std::string encodeRequest(const ControlRequest& request) {
    // The mirror of argumentsOf and takeArgument: the same names, filled from the same fields.
    // Optional arguments are written as well, even when they hold their defaults.
    Json args = Json::object();
    switch (request.kind) {
        case RequestKind::say:
            args["text"] = request.text;
            break;
        case RequestKind::raw:
            args["command"] = request.text;
            break;
        case RequestKind::kick:
        case RequestKind::ban:
            args["slot"] = request.player.slot;
            args["name"] = request.player.name;
            args["address"] = request.player.address;
            break;
        case RequestKind::map:
            args["name"] = request.text;
            break;
        case RequestKind::bots:
            args["count"] = request.count;
            break;
        case RequestKind::quit:
            args["wait"] = request.wait;
            break;
        case RequestKind::subscribe:
            args["since_bytes"] = request.count;
            break;
        default:
            break;
    }
    Json value = Json::object();
    std::string ignored;
    // The id is JSON text and is parsed so that it goes out as the value it stands for: "3" is
    // sent as the number 3, not as a string. Text that does not parse becomes null.
    value["id"] = parseLine(request.id, ignored).value_or(Json());
    value["request"] = std::string(requestName(request.kind));
    // Kinds without arguments send no "args" at all. With id 1, saying hi gives
    // {"args":{"text":"hi"},"id":1,"request":"say"}, as the library sorts the keys.
    if (!args.empty()) value["args"] = std::move(args);
    return line(value);
}

// Both parts are pasted in unchanged, so each must already be valid JSON on one line, as
// decodeRequest's id and the ...Json functions give it. Id 7 with result null makes
// {"id":7,"ok":true,"result":null} and a line feed.
std::string encodeOk(std::string_view id, std::string_view resultJson) {
    std::string text = "{\"id\":";
    text += id;
    text += ",\"ok\":true,\"result\":";
    text += resultJson;
    text += "}\n";
    return text;
}

std::string encodeError(std::string_view id, std::string_view code, std::string_view message) {
    std::string text = "{\"id\":";
    text += id;
    text += ",\"ok\":false,\"code\":";
    // Code and message are plain text, unlike the id, so they are quoted and escaped here; a
    // message may hold quotes or line feeds without breaking the line.
    text += dumped(Json(std::string(code)));
    text += ",\"error\":";
    text += dumped(Json(std::string(message)));
    text += "}\n";
    return text;
}

std::string helloJson(const HelloInfo& hello) {
    Json value{{"protocol", hello.protocol}, {"document", hello.document}, {"phase", hello.phase}};
    // An unknown value is left out and not written as null, which helloFrom would refuse as no
    // string.
    if (hello.serverName) value["server_name"] = *hello.serverName;
    if (hello.instance) value["instance"] = *hello.instance;
    return dumped(value);
}

std::string statusJson(const RunStatus& status, const RunNotices& notices) {
    return dumped(statusObject(status, notices));
}

std::string playersJson(const std::vector<PlayerRow>& players) {
    return dumped(playersArray(players));
}

std::string phaseJson(std::string_view phase) {
    return dumped(Json{{"phase", std::string(phase)}});
}

std::string mapsJson(const std::vector<std::string>& maps) {
    return dumped(Json(maps));
}

// Written by hand in a fixed field order without spaces, which ownConsoleEvent matches literally.
// Another order would still be read, but by way of the slower general parser.
std::string consoleEvent(std::uint64_t offset, std::string_view text, bool replaced) {
    std::string out;
    // The frame needs at most 76 characters, with a 20-digit offset and the replaced field; an
    // eighth of the text is room for escapes. Text with more of them only makes the string grow.
    out.reserve(text.size() + text.size() / 8 + 80);
    out += "{\"event\":\"console\",\"offset\":";
    out += std::to_string(offset);
    if (replaced) out += ",\"replaced\":true";
    out += ",\"text\":\"";
    appendEscaped(out, text);
    out += "\"}\n";
    return out;
}

std::vector<std::string> consoleEvents(std::uint64_t offset, std::string_view text, bool replaced) {
    std::vector<std::string> events;
    // The body runs before the test, so empty text still gives one event, which can carry the
    // offset and the replaced mark.
    do {
        const std::string_view piece = text.substr(0, kConsoleEventChars);
        events.push_back(consoleEvent(offset, piece, replaced));
        // Offsets count the text before escaping: a text starting at 100 and longer than one piece
        // has its second event at 100 + kConsoleEventChars.
        offset += piece.size();
        text.remove_prefix(piece.size());
        // Only the first piece may say that it replaces what came before; a later one saying so
        // would discard the pieces just sent.
        replaced = false;
    } while (!text.empty());
    return events;
}

std::string phaseEvent(std::string_view phase) {
    return line(Json{{"event", "phase"}, {"phase", std::string(phase)}});
}

std::string mapEvent(std::string_view map) {
    return line(Json{{"event", "map"}, {"map", std::string(map)}});
}

std::string playersEvent(const std::vector<PlayerRow>& players) {
    return line(Json{{"event", "players"}, {"players", playersArray(players)}});
}

std::string statusEvent(const RunStatus& status, const RunNotices& notices) {
    Json value = statusObject(status, notices);
    // The event is the status answer's object with its name added, so statusOf can read either.
    value["event"] = "status";
    return line(value);
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters a JSON string may hold as they are, and the run writes so: no quote, no
// control character, nothing past 7 bits (the parser takes what else a writer may send).
bool plainJsonText(std::string_view text) {
    // The flags are gathered without leaving early, which keeps branches out of the loop. A
    // backslash is not tested because the caller cuts the text at the first one.
    unsigned bad = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        bad |= static_cast<unsigned>(byte < 0x20) | static_cast<unsigned>(byte >= 0x80) |
               static_cast<unsigned>(byte == '"');
    }
    return bad == 0;
}

// The line exactly as consoleEvent writes it; nothing for any other form.
std::optional<ConsoleEvent> ownConsoleEvent(std::string_view line) {
    // These must match consoleEvent letter for letter. Any mismatch returns nothing, which is no
    // verdict on the line: consoleEventOfLine then gives it to the full parser.
    constexpr std::string_view head = "{\"event\":\"console\",\"offset\":";
    constexpr std::string_view replacedField = ",\"replaced\":true";
    constexpr std::string_view textField = ",\"text\":\"";
    if (!line.starts_with(head)) return std::nullopt;
    line.remove_prefix(head.size());
    ConsoleEvent event;
    // Reads digits only, with no sign or space, and reports a number too large for 64 bits through
    // ec.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), event.offset);
    // JSON has no leading zeros, and the parser reads offsets as signed.
    if (ec != std::errc() || end == line.data() || (line[0] == '0' && end - line.data() > 1) ||
        event.offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    if (line.starts_with(replacedField)) {
        event.replaced = true;
        line.remove_prefix(replacedField.size());
    }
    if (!line.starts_with(textField)) return std::nullopt;
    line.remove_prefix(textField.size());
    // Looked for only after the opening quote is gone, so that quote cannot be taken for the
    // closing one.
    if (!line.ends_with("\"}")) return std::nullopt;
    line.remove_suffix(2);
    // No escape is shorter than what it stands for, so the decoded text fits without growing.
    event.text.reserve(line.size());
    while (!line.empty()) {
        // The plain run before the next backslash is copied whole.
        const std::size_t special = line.find('\\');
        const std::string_view plain = line.substr(0, special);
        // A bare quote here means that the string ended earlier and more fields follow, which is
        // not the form the run writes.
        if (!plainJsonText(plain)) return std::nullopt;
        event.text.append(plain);
        if (special == std::string_view::npos) break;
        // A backslash at the very end belonged to the quote just removed: in a\"} the quote is
        // part of the text, so the string was never closed.
        if (special + 1 >= line.size()) return std::nullopt;
        const char escaped = line[special + 1];
        // Both characters of the escape are dropped before the switch, so for 'u' the line now
        // begins with its four digits.
        line.remove_prefix(special + 2);
        switch (escaped) {
            case 'n':
                event.text += '\n';
                break;
            case 'r':
                event.text += '\r';
                break;
            case 't':
                event.text += '\t';
                break;
            case '"':
            case '\\':
            case '/':
                event.text += escaped;
                break;
            case 'u': {
                // The run escapes only control characters this way; the rest goes to the
                // parser.
                if (line.size() < 4) return std::nullopt;
                // Each digit shifts the sum by sixteen: 001b gives 0, 0, 1 and then 1 * 16 + 11 =
                // 27.
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(line[static_cast<std::size_t>(i)]);
                    if (digit < 0) return std::nullopt;
                    code = code * 16 + digit;
                }
                // From 0x80 up a code takes several UTF-8 bytes, and some come as pairs of
                // escapes, so a single char cannot hold it.
                if (code >= 0x80) return std::nullopt;
                event.text += static_cast<char>(code);
                line.remove_prefix(4);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return event;
}

}  // namespace

std::optional<ConsoleEvent> consoleEventOfLine(std::string_view line) {
    line = withoutLineEnd(line);
    // The quick form is tried first, and whatever it declines is decoded in full. Nothing comes
    // back for other messages, for malformed lines and for console events of the wrong shape.
    if (auto event = ownConsoleEvent(line)) return event;
    DecodedMessage decoded = decodeMessage(line);
    if (!decoded.message) return std::nullopt;
    if (auto* event = std::get_if<ConsoleEvent>(&decoded.message->event)) return std::move(*event);
    return std::nullopt;
}

std::optional<HelloInfo> helloFrom(std::string_view json) {
    const auto value = parsedObject(json);
    if (!value) return std::nullopt;
    HelloInfo hello;
    const auto protocol = intField(*value, "protocol");
    const auto document = stringField(*value, "document");
    const auto phase = stringField(*value, "phase");
    // These three are required; the two names read below may be missing but must be strings when
    // present. Fields not known here are ignored.
    if (!protocol || !document || !phase) return std::nullopt;
    hello.protocol = *protocol;
    hello.document = *document;
    hello.phase = *phase;
    if (!optionalString(*value, "server_name", hello.serverName) ||
        !optionalString(*value, "instance", hello.instance)) {
        return std::nullopt;
    }
    return hello;
}

namespace {

std::optional<StatusReport> statusOf(const Json& object) {
    const Json* value = &object;
    StatusReport report;
    RunStatus& s = report.status;
    const auto phase = stringField(*value, "phase");
    const auto map = stringField(*value, "map");
    const auto players = intField(*value, "player_count");
    const auto bots = intField(*value, "bot_count");
    const auto message = stringField(*value, "status_message");
    const auto server = stringField(*value, "server_status");
    const auto line = stringField(*value, "players_line");
    const auto restarts = intField(*value, "restart_count");
    if (!phase || !map || !players || !bots || !message || !server || !line || !restarts) {
        return std::nullopt;
    }
    report.phaseName = *phase;
    // A phase name this side does not know becomes idle, while phaseName above keeps the word as
    // sent, so a caller can still show it.
    s.phase = runPhaseOfName(*phase).value_or(RunPhase::idle);
    s.map = *map;
    s.playerCount = *players;
    s.botCount = *bots;
    s.listing = listingOfPlayersLine(*line);
    s.restartCount = *restarts;
    report.notices = {*message, *server};
    std::optional<std::string> name;
    std::optional<std::string> shown;
    if (!optionalString(*value, "server_name", name) ||
        !optionalString(*value, "server_message", shown)) {
        return std::nullopt;
    }
    // An absent field and an empty string both leave "" in the status; these flags keep the
    // difference for the caller.
    report.namesServer = name.has_value();
    report.givesMessage = shown.has_value();
    s.serverName = name.value_or("");
    s.serverMessage = shown.value_or("");
    return report;
}

std::optional<ConsoleEvent> consoleOf(const Json& value) {
    const auto offset = integerField(value, "offset");
    const auto text = stringField(value, "text");
    // A negative offset is refused before the cast below, which would turn it into a huge position
    // in the stream.
    if (!offset || *offset < 0 || !text) return std::nullopt;
    ConsoleEvent event;
    event.offset = static_cast<std::uint64_t>(*offset);
    event.text = *text;
    // Absent leaves the default of ConsoleEvent, as consoleEvent writes the field only when it is
    // true; a value of another type spoils the event.
    if (const auto replaced = value.find("replaced"); replaced != value.end()) {
        if (!replaced->is_boolean()) return std::nullopt;
        event.replaced = replaced->get<bool>();
    }
    return event;
}

// An event of a known name and shape, read from its object.
RunEvent eventOf(std::string_view name, const Json& value) {
    // Runs a reader and turns its result into the variant: its event, or monostate when the shape
    // was wrong. A known name with a bad body therefore looks the same as an unknown name, and
    // neither makes the message an error.
    const auto taken = [](auto read) -> RunEvent {
        if (auto event = read()) return std::move(*event);
        return std::monostate{};
    };
    if (name == "console") return taken([&] { return consoleOf(value); });
    if (name == "status") return taken([&] { return statusOf(value); });
    if (name == "players") {
        const auto rows = value.find("players");
        if (rows == value.end()) return std::monostate{};
        return taken([&]() -> std::optional<PlayersEvent> {
            auto players = playersOf(*rows);
            if (!players) return std::nullopt;
            return PlayersEvent{std::move(*players)};
        });
    }
    if (name == "phase") {
        return taken([&]() -> std::optional<PhaseEvent> {
            auto phase = stringField(value, "phase");
            if (!phase) return std::nullopt;
            return PhaseEvent{std::move(*phase)};
        });
    }
    if (name == "map") {
        return taken([&]() -> std::optional<MapEvent> {
            auto map = stringField(value, "map");
            if (!map) return std::nullopt;
            return MapEvent{std::move(*map)};
        });
    }
    return std::monostate{};
}

}  // namespace

std::optional<StatusReport> statusFrom(std::string_view json) {
    const auto value = parsedObject(json);
    if (!value) return std::nullopt;
    return statusOf(*value);
}

std::optional<std::vector<PlayerRow>> playersFrom(std::string_view json) {
    std::string ignored;
    const auto value = parseLine(withoutLineEnd(json), ignored);
    if (!value) return std::nullopt;
    // Takes both forms the run writes: the bare array of playersJson and the object of
    // playersEvent, which holds the same rows under "players".
    if (value->is_object()) {
        const auto rows = value->find("players");
        if (rows == value->end()) return std::nullopt;
        return playersOf(*rows);
    }
    return playersOf(*value);
}

std::optional<std::string> phaseFrom(std::string_view json) {
    const auto value = parsedObject(json);
    if (!value) return std::nullopt;
    // Only this one field is looked at, so the short object of phaseJson and a whole status object
    // both serve.
    return stringField(*value, "phase");
}

std::optional<std::vector<std::string>> mapsFrom(std::string_view json) {
    std::string ignored;
    const auto value = parseLine(withoutLineEnd(json), ignored);
    // An empty array gives an empty list, which is distinct from the nothing returned for
    // malformed text; one entry that is no string rejects them all.
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> maps;
    for (const Json& map : *value) {
        if (!map.is_string()) return std::nullopt;
        maps.push_back(map.get<std::string>());
    }
    return maps;
}

DecodedMessage decodeMessage(std::string_view text) {
    DecodedMessage decoded;
    std::string error;
    auto value = parseLine(withoutLineEnd(text), error);
    if (!value) {
        decoded.error = error;
        return decoded;
    }
    if (!value->is_object()) {
        decoded.error = "a message is a JSON object";
        return decoded;
    }
    ControlMessage message;
    // The presence of "event" alone separates the two kinds of message, so an answer must not have
    // a field of that name at its top level.
    if (const auto event = value->find("event"); event != value->end()) {
        if (!event->is_string()) {
            decoded.error = "\"event\" must be a string";
            return decoded;
        }
        message.kind = ControlMessage::Kind::event;
        // An event that is unknown or malformed is still delivered, holding monostate, so a client
        // is not cut off by an event it does not understand.
        message.event = eventOf(event->get_ref<const std::string&>(), *value);
        decoded.message = std::move(message);
        return decoded;
    }
    const auto ok = value->find("ok");
    if (ok == value->end() || !ok->is_boolean()) {
        decoded.error = "an answer needs \"ok\", true or false";
        return decoded;
    }
    message.ok = ok->get<bool>();
    // Written back to JSON text, the form ControlClient compares: the number 1 becomes "1", and an
    // explicit null becomes "null".
    if (const auto id = value->find("id"); id != value->end()) message.id = dumped(*id);
    if (message.ok) {
        const auto result = value->find("result");
        // The result is kept as text for the reader that fits the request, such as statusFrom or
        // mapsFrom; a missing one reads as null.
        message.body = result == value->end() ? "null" : dumped(*result);
    } else {
        // A refusal without its details still counts as an answer, with an empty code and a
        // general message.
        message.code = stringField(*value, "code").value_or("");
        message.error = stringField(*value, "error").value_or("the run refused");
    }
    decoded.message = std::move(message);
    return decoded;
}

std::string listedRunLine(const ListedRun& run) {
    // The line ends in a line feed, which listedRunFrom strips again before parsing; it needs all
    // three fields back as strings.
    return line(Json{{"name", run.name}, {"phase", run.phase}, {"document", run.document}});
}

std::optional<ListedRun> listedRunFrom(std::string_view text) {
    const auto value = parsedObject(text);
    if (!value) return std::nullopt;
    const auto name = stringField(*value, "name");
    const auto phase = stringField(*value, "phase");
    const auto document = stringField(*value, "document");
    if (!name || !phase || !document) return std::nullopt;
    return ListedRun{*name, *phase, *document};
}

}  // namespace corvane
