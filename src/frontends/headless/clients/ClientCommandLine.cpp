/*
 * Turns the arguments that start with a client's name into a ClientCommandLine, or into an error
 * text when they don't fit the usage. isClientCommand looks at the first word alone, so a caller
 * can tell a client's command line before parsing it. parseClientCommandLine then walks the words
 * once from left to right: mode, options, NAME and, for ctl, the request, which readRequest fills
 * in. The first mistake found ends the parse and is the only one reported.
 */
#include "frontends/headless/clients/ClientCommandLine.h"

#include <algorithm>
#include <charconv>

#include "control/ControlSocketPath.h"

namespace corvane::headless {

namespace {

// The one place that ties words to modes. isClientCommand and parseClientCommandLine both go
// through it, so a word the first accepts has a mode for the second. The match is exact: "List"
// gives nothing.
std::optional<ClientMode> modeOf(const std::string& word) {
    if (word == "ctl") return ClientMode::ctl;
    if (word == "attach") return ClientMode::attach;
    if (word == "list") return ClientMode::list;
    if (word == "bridge") return ClientMode::bridge;
    return std::nullopt;
}

ParsedClientCommandLine usage(std::string error) {
    return {std::nullopt, std::move(error)};
}

// Puts the words from index from onwards back together with one space between them. Words split by
// the shell lose their original spacing, while spaces inside a quoted word stay. With from at the
// end of words the result is empty.
std::string joined(const std::vector<std::string>& words, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) text += ' ';
        text += words[i];
    }
    return text;
}

// The request of `ctl NAME REQUEST [ARGS]`; words[at] is REQUEST.
std::optional<std::string> readRequest(const std::vector<std::string>& words, std::size_t at,
                                       ControlRequest& request) {
    const std::string& word = words[at];
    // words[at] must exist, or this unsigned subtraction wraps around; parseClientCommandLine
    // checks that before the call. For "ctl duel kick 3", at is 2 and extra is 4 - 2 - 1 = 1.
    const std::size_t extra = words.size() - at - 1;
    const auto none = [&](RequestKind kind) -> std::optional<std::string> {
        if (extra > 0) return word + " takes no arguments";
        request.kind = kind;
        return std::nullopt;
    };
    // Returns the error text, or nothing once the count fits and the kind is set. The value itself
    // is left to the caller, which finds it at words[at + 1].
    const auto one = [&](RequestKind kind, const char* what) -> std::optional<std::string> {
        if (extra != 1) return word + " needs " + what;
        request.kind = kind;
        return std::nullopt;
    };
    if (word == "players") return none(RequestKind::players);
    if (word == "status") return none(RequestKind::status);
    if (word == "maps") return none(RequestKind::maps);
    if (word == "say" || word == "raw") {
        if (extra == 0) return word + (word == "say" ? " needs the text" : " needs the command");
        request.kind = word == "say" ? RequestKind::say : RequestKind::raw;
        request.text = joined(words, at + 1);
        return std::nullopt;
    }
    if (word == "kick" || word == "ban") {
        if (auto bad = one(word == "kick" ? RequestKind::kick : RequestKind::ban,
                           "one SLOT (a slot of the players table)")) {
            return bad;
        }
        // This index is valid because one() has just insisted on exactly one argument.
        const std::string& slot = words[at + 1];
        // A slot is a number: anything else is a mistake in the command line, not a player
        // the run might know.
        if (slot.empty() || slot.size() > 9 ||
            !std::all_of(slot.begin(), slot.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return word + " needs a SLOT of the players table (a number), not " + slot;
        }
        // Only the slot is known at this point. ctl() completes the player from the run's table
        // before it sends the request.
        request.player.slot = slot;
        return std::nullopt;
    }
    if (word == "map") {
        if (auto bad = one(RequestKind::map, "one map NAME")) return bad;
        request.text = words[at + 1];
        return std::nullopt;
    }
    if (word == "bots") {
        if (auto bad = one(RequestKind::bots, "a number of bots")) return bad;
        const std::string& value = words[at + 1];
        int count = 0;
        // The whole word has to be a number that fits an int. "8x" stops the conversion at the x,
        // so end is short of the word's end, and "99999999999" sets ec; both are refused.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
            return "bots needs a number of bots, not " + value;
        }
        request.count = count;
        return std::nullopt;
    }
    if (word == "restart") {
        request.kind = RequestKind::restart;
        if (extra == 0) return std::nullopt;
        // The kind was set to restart above and is replaced here, so "restart cancel" reaches the
        // run as a request of its own kind and not as a restart with an argument.
        if (extra == 1 && words[at + 1] == "cancel") {
            request.kind = RequestKind::cancelRestart;
            return std::nullopt;
        }
        return "restart takes nothing or \"cancel\"";
    }
    if (word == "quit") {
        request.kind = RequestKind::quit;
        if (extra == 0) return std::nullopt;
        if (extra == 1 && words[at + 1] == "--wait") {
            request.wait = true;
            return std::nullopt;
        }
        return "quit takes only --wait";
    }
    return "unknown request " + word +
           " (players, status, maps, say, raw, kick, ban, map, bots, restart, quit)";
}

}  // namespace

bool isClientCommand(const std::vector<std::string>& args) {
    return !args.empty() && modeOf(args.front()).has_value();
}

std::string clientUsageText() {
    return "Usage: corvane-headless ctl [--socket PATH] [--json] NAME REQUEST [ARGS]\n"
           "       corvane-headless attach [--socket PATH] NAME\n"
           "       corvane-headless list [--json]\n"
           "       corvane-headless bridge [--socket PATH] NAME\n"
           "\n"
           "NAME is the run's name: its document's file name without \".corvanebrk\".\n"
           "Requests: players, status, maps, say TEXT..., raw COMMAND..., kick SLOT,\n"
           "ban SLOT, map NAME, bots N, restart [cancel], quit [--wait].\n"
           "ctl exits 0 when the run did it, 1 when it refused, 2 on a usage error and 6\n"
           "when no run answers. attach shows the run's console and takes the headless\n"
           "program's own commands (!help); Ctrl+D or Ctrl+C detaches and leaves it running.\n";
}

ParsedClientCommandLine parseClientCommandLine(const std::vector<std::string>& args) {
    if (!isClientCommand(args)) return usage("no client command given");
    ClientCommandLine line;
    // The dereference relies on the isClientCommand check above, which has already found a mode
    // for this word.
    line.mode = *modeOf(args.front());
    std::size_t at = 1;
    // Options come before NAME; after it, everything belongs to the request.
    while (at < args.size() && args[at].starts_with("--")) {
        const std::string& option = args[at];
        if (option == "--help") {
            // Help wins over whatever follows it, so "ctl --help" is valid without a NAME or
            // REQUEST. A wrong option before it is still reported first.
            line.help = true;
            return {line, {}};
        }
        // With list this test fails, as does the one for the "--socket=" form, and the option
        // falls through to the unknown-option error: list looks through the whole control folder.
        if (option == "--socket" && line.mode != ClientMode::list) {
            // The next word is taken as the path whatever it looks like, so "--socket --json"
            // names a socket called "--json".
            if (at + 1 >= args.size()) return usage("--socket needs a path");
            line.socket = args[at + 1];
            at += 2;
        } else if (option.starts_with("--socket=") && line.mode != ClientMode::list) {
            line.socket = option.substr(std::string("--socket=").size());
            ++at;
        } else if (option == "--json" &&
                   (line.mode == ClientMode::ctl || line.mode == ClientMode::list)) {
            line.json = true;
            ++at;
        } else if (option == "--") {
            ++at;
            break;
        } else {
            return usage("unknown option " + option + " for " + args.front());
        }
    }
    // Checked once after the loop, so when --socket is given twice only the last path, the one
    // that will be used, has to be acceptable.
    if (line.socket) {
        if (auto problem = socketPathProblem(*line.socket)) return usage(*problem);
    }
    if (line.mode == ClientMode::list) {
        if (at < args.size()) return usage("list takes no name");
        return {line, {}};
    }
    if (at >= args.size()) return usage(args.front() + " needs the NAME of a run");
    line.name = args[at++];
    // The name becomes part of a socket's path in clientSocketPath, so it is checked here before
    // any path is built from it. It is checked even when --socket makes that path unnecessary.
    if (!isSocketName(line.name)) {
        return usage("a run's NAME holds only letters, digits, \".\", \"_\" and \"-\"");
    }
    if (line.mode != ClientMode::ctl) {
        if (at < args.size()) return usage(args.front() + " takes only a NAME");
        return {line, {}};
    }
    if (at >= args.size()) return usage("ctl needs a REQUEST after the NAME");
    // From here each remaining word belongs to the request, even one starting with "--". That is
    // how "quit --wait" gets its flag, and why "--json" after the NAME is not taken as an option.
    if (auto problem = readRequest(args, at, line.request)) return usage(*problem);
    return {line, {}};
}

}  // namespace corvane::headless
