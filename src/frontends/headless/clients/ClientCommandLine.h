// The command lines of the headless program's clients, given as its first word:
//   corvane-headless ctl [--socket PATH] [--json] NAME REQUEST [ARGS]
//   corvane-headless attach [--socket PATH] NAME
//   corvane-headless list [--json]
//   corvane-headless bridge [--socket PATH] NAME
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "control/ControlProtocol.h"

namespace corvane::headless {

// The clients' exit statuses.
enum ClientExit : int {
    clientOk = 0,
    clientError = 1,  // the run refused, or something else went wrong
    clientUsage = 2,
    clientNoRun = 6,  // no run answers
};

enum class ClientMode : std::uint8_t { ctl, attach, list, bridge };

struct ClientCommandLine {
    ClientMode mode = ClientMode::ctl;
    bool help = false;  // --help: the usage, and nothing else
    std::optional<std::string> socket;
    bool json = false;
    std::string name;
    ControlRequest request;  // ctl; for kick and ban the slot alone, looked up in the table
};

struct ParsedClientCommandLine {
    std::optional<ClientCommandLine> commandLine;  // nothing on a usage error
    std::string error;
};

// Whether the arguments ask for a client: "ctl", "attach", "list" or "bridge" first.
bool isClientCommand(const std::vector<std::string>& args);

ParsedClientCommandLine parseClientCommandLine(const std::vector<std::string>& args);

std::string clientUsageText();

}  // namespace corvane::headless
