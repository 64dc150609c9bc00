// How the engine reads a console line: commands split at ";" outside double quotes;
// outside them "//" comments out the rest of the line and "/*" the text up to "*/", whose
// end also ends the command, so that what follows runs as a command of its own (a "/*"
// left open ends with the line here). A command split into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The commands of one line, their comments left out.
std::vector<std::string> splitCommands(std::string_view line);

// The start-up commands of an engine's arguments: quoted where they hold a space, joined
// with spaces, cut at each "+" (and line break) outside double quotes.
std::vector<std::string> startupCommands(const std::vector<std::string>& args);

// The first word (the command) and the rest of the command after it, quotes kept.
struct Command {
    std::string name;
    std::string rest;
    std::vector<std::string> words;  // after the name, quotes removed
};
Command parseCommand(std::string_view command);

}  // namespace standin
