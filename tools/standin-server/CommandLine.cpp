/*
 * Scans text character by character to turn console lines and program arguments into commands, and
 * commands into words. splitCommands() and startupCommands() do the cutting and leave the quotes
 * in their pieces, because parseCommand() needs them to keep a quoted phrase together as one word.
 * Nothing is kept between calls.
 */
#include "CommandLine.h"

namespace standin {

// Example: say "a;b"; status // x gives two commands, say "a;b" and status, the second with its
// blanks still around it.
std::vector<std::string> splitCommands(std::string_view line) {
    std::vector<std::string> commands;
    std::string current;
    bool quoted = false;
    enum class In { command, lineComment, blockComment } in = In::command;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        // The engine counts quotes inside comments too: an odd count hides a comment's end.
        if (c == '"') quoted = !quoted;
        if (in == In::lineComment) continue;
        if (in == In::blockComment) {
            // The end of the comment ends the command; its "/" belongs to neither.
            if (!quoted && c == '*' && next == '/') {
                in = In::command;
                commands.push_back(current);
                current.clear();
                ++i;
            }
            continue;
        }
        if (!quoted && c == '/' && next == '/') {
            in = In::lineComment;
            continue;
        }
        // Not past the "*": in "/*/" it already ends the comment.
        if (!quoted && c == '/' && next == '*') {
            in = In::blockComment;
            continue;
        }
        if (!quoted && c == ';') {
            commands.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last command has no ";" behind it, so it is added here. An empty line therefore gives
    // one empty command, which parseCommand() answers with an empty name.
    commands.push_back(current);
    return commands;
}

// Example: +set, name, GI Joe, +map, m1 join to +set name "GI Joe" +map m1 and give set name "GI
// Joe" and map m1. An unquoted "+" inside a word cuts as well.
std::vector<std::string> startupCommands(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        const bool spaced = a.find(' ') != std::string::npos;
        if (spaced) line += '"';
        line += a;
        if (spaced) line += '"';
        line += ' ';
    }
    std::vector<std::string> commands;
    bool quoted = false;
    bool inCommand = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if ((c == '+' && !quoted) || c == '\n' || c == '\r') {
            commands.emplace_back();
            inCommand = true;
            continue;
        }
        // Text before the first "+" is dropped; there is no command yet for back() to refer to.
        if (inCommand) commands.back() += c;
    }
    return commands;
}

Command parseCommand(std::string_view command) {
    Command out;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < command.size() &&
               (command[i] == ' ' || command[i] == '\t' || command[i] == '\r'))
            ++i;
    };
    skipBlanks();
    bool first = true;
    while (i < command.size()) {
        std::string word;
        if (command[i] == '"') {
            ++i;
            while (i < command.size() && command[i] != '"') word += command[i++];
            // Steps over the closing quote; a quote left open takes the text up to the end.
            if (i < command.size()) ++i;
        } else {
            while (i < command.size() && command[i] != ' ' && command[i] != '\t' &&
                   command[i] != '\r')
                word += command[i++];
        }
        if (first) {
            out.name = word;
            first = false;
            skipBlanks();
            // Only copied, with i left in place, so the loop goes on to read the same text into
            // words.
            out.rest = std::string(command.substr(i));
            while (!out.rest.empty() && (out.rest.back() == '\r' || out.rest.back() == ' '))
                out.rest.pop_back();
            continue;
        }
        out.words.push_back(word);
        skipBlanks();
    }
    return out;
}

}  // namespace standin
