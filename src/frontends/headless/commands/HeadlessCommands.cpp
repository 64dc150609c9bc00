/*
 * Turns one typed line into a HeadlessCommand without carrying it out, and holds the help text.
 * parseHeadlessCommand splits a "!" line into a word and a value, then checks the value by the
 * word's own rule. A failed check comes back as a command of kind invalid with its reason in
 * error, so the caller has one result type to switch on. Nothing is kept between calls.
 */
#include "frontends/headless/commands/HeadlessCommands.h"

#include <charconv>

namespace corvane::headless {

namespace {

// Returns a view into the caller's characters, so the result lives only as long as they do. Text
// that is all blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "!word" followed by what is wrong with it.
std::string complaint(std::string_view word, std::string_view what) {
    std::string text = "!";
    text.append(word);
    text.append(what);
    return text;
}

HeadlessCommand invalid(std::string error) {
    HeadlessCommand c;
    c.kind = CommandKind::invalid;
    c.error = std::move(error);
    return c;
}

}  // namespace

std::string headlessCommandHelp() {
    return "Commands (anything else is said to all players; \"/command\" goes to the server "
           "console as typed):\n"
           "  !players     the player table with row numbers\n"
           "  !kick ROW    kick the player of that row\n"
           "  !ban ROW     ban the address of that row (kicked at the next pass)\n"
           "  !map NAME    change to the map NAME, one of the available maps\n"
           "  !bots N      set the number of bots\n"
           "  !restart     warn the players a minute ahead, then restart the server\n"
           "  !restart cancel\n"
           "               call off a restart that has not quit the server yet\n"
           "  !quit        shut the server down and end Corvane\n"
           "  !help        this list\n";
}

// The "!" must be the very first character: " !quit" with a leading space stays a console line and
// is passed on with its spaces.
HeadlessCommand parseHeadlessCommand(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() != '!') {
        HeadlessCommand c;
        c.text = std::string(line);
        return c;
    }
    // Blanks after the "!" are dropped too, so "!  kick  3 " gives the word "kick" and the value
    // "3".
    std::string_view rest = trimmed(line.substr(1));
    const auto space = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, space);
    // Without a separator, space is npos and substr(npos) would throw, so that case gets an empty
    // value.
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : trimmed(rest.substr(space));
    HeadlessCommand c;
    if (word == "players" || word == "quit" || word == "help") {
        if (!value.empty()) return invalid(complaint(word, " takes no value"));
        c.kind = word == "players" ? CommandKind::players
                                   : (word == "quit" ? CommandKind::quit : CommandKind::help);
        return c;
    }
    if (word == "restart") {
        if (value.empty()) {
            c.kind = CommandKind::restart;
        } else if (value == "cancel") {
            c.kind = CommandKind::cancelRestart;
        } else {
            return invalid("!restart takes nothing or \"cancel\"");
        }
        return c;
    }
    if (word == "kick" || word == "ban") {
        int row = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), row);
        // The number must fill the whole value: "3x" stops before the end, and a number too large
        // for int sets ec. Rows count from 1, so 0 is refused.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || row < 1) {
            return invalid(complaint(word, " needs a row number from !players"));
        }
        c.kind = word == "kick" ? CommandKind::kick : CommandKind::ban;
        c.row = row;
        return c;
    }
    if (word == "map") {
        if (value.empty()) return invalid("!map needs a map name");
        c.kind = CommandKind::map;
        c.text = std::string(value);
        return c;
    }
    if (word == "bots") {
        int bots = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bots);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || bots < 0) {
            return invalid("!bots needs a number of bots");
        }
        c.kind = CommandKind::bots;
        // The number is parsed only to check it; the command carries the typed characters, and row
        // keeps its -1.
        c.text = std::string(value);
        return c;
    }
    // A lone "!" ends here as well, with an empty word: "unknown command ! (try !help)".
    return invalid("unknown command " + complaint(word, " (try !help)"));
}

}  // namespace corvane::headless
