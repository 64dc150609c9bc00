// What a line typed on the headless program's standard input asks for.
#pragma once

#include <string>
#include <string_view>

namespace corvane::headless {

enum class CommandKind {
    console,  // the command field's text: "/raw command" or a chat line
    players,
    kick,
    ban,
    map,
    bots,
    quit,
    restart,        // "!restart": the 1-minute warning, then the restart
    cancelRestart,  // "!restart cancel"
    help,
    invalid,  // a "!" command that is unknown or lacks its value; `error` says why
};

struct HeadlessCommand {
    CommandKind kind = CommandKind::console;
    std::string text;  // the console text, the map name or the bots value
    int row = -1;      // for kick and ban: the player-table row, counted from 1
    std::string error;
};

HeadlessCommand parseHeadlessCommand(std::string_view line);

std::string headlessCommandHelp();

}  // namespace corvane::headless
