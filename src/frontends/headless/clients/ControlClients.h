// The headless program's clients of a run's control socket: ctl (one request), attach (a
// terminal session on the run), list (the runs that answer) and bridge (the socket relayed
// to standard input and output, for a client on another machine over ssh). Each runs on
// the program's one thread and ends by itself: every wait has a deadline or ends with the
// connection.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlProtocol.h"
#include "frontends/headless/clients/ClientCommandLine.h"

namespace corvane::headless {

// Runs the client; stdin, stdout and stderr are the terminal's.
int runClientCommand(const ClientCommandLine& line);

// The socket a client connects to.
std::string clientSocketPath(const ClientCommandLine& line);

// Outside text for a terminal: every control character but the line feed and the tab,
// C1 controls written as UTF-8 included, is shown as "?" (terminalSafe), so no escape
// sequence from a player's name or the server's output reaches the administrator's terminal.
std::string terminalText(std::string_view text);

// ctl's plain text of a players table, with a header; cells shown trimmed.
std::string formatPlayers(const std::vector<PlayerRow>& players);
// The player table as !players shows it: "1: 3 | Bob | 10 | 50 | 1.2.3.4", one row a line.
std::string formatNumberedPlayers(const std::vector<PlayerRow>& players);
std::string formatStatus(const StatusReport& report);
// ctl's maps: one a line.
std::string formatMaps(const std::vector<std::string>& maps);

std::string formatRuns(const std::vector<ListedRun>& runs, bool json);

// What a line typed into attach asks for: a request, the player table (players, printed
// numbered and kept for !kick and !ban), or only a text to show (help, a mistake).
struct AttachAction {
    std::optional<ControlRequest> request;
    std::string show;  // a line (or lines) for standard error
};
AttachAction attachActionFor(std::string_view line, const std::vector<PlayerRow>& lastListing);

}  // namespace corvane::headless
