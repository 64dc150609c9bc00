// What the clients print and what a line typed into attach means: pure functions.
#include <algorithm>
#include <charconv>

#include "common/ControlCharacters.h"
#include "common/Text.h"
#include "frontends/headless/clients/ControlClients.h"
#include "frontends/headless/commands/HeadlessCommands.h"
#include "run/RunPresentation.h"

namespace corvane::headless {

namespace {

// Strips the padding first, then makes the text fit for a terminal, then turns the line breaks and
// tabs still inside into spaces. Without that last step one cell could break the rows of table().
std::string trimmedCell(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    std::string shown = terminalText(cell);
    // A cell stays on its row.
    for (char& c : shown) {
        if (c == '\n' || c == '\t') c = ' ';
    }
    return shown;
}

// Columns padded to their widest cell, two spaces apart; the last one unpadded.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length. The list of widths only grows, and new entries start at 0, so
        // a short row never drops the width of a column seen earlier.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            // With "SLOT" as the widest cell of its column, "3" gets 4 - 1 + 2 = 5 spaces and
            // "SLOT" itself gets 2. The subtraction can't go below zero because widths[i] is the
            // maximum over all rows.
            if (i + 1 < row.size()) text.append(widths[i] - row[i].size() + 2, ' ');
        }
        text += '\n';
    }
    return text;
}

constexpr std::string_view kNoPlayers = "no players in the last listing\n";

}  // namespace

std::string terminalText(std::string_view text) {
    return terminalSafe(text);
}

// The table that ctl prints. Its SLOT column holds what "ctl NAME kick" expects, unlike
// formatNumberedPlayers, whose leading numbers are rows for attach.
std::string formatPlayers(const std::vector<PlayerRow>& players) {
    if (players.empty()) return std::string(kNoPlayers);
    std::vector<std::vector<std::string>> rows{{"SLOT", "NAME", "SCORE", "PING", "ADDRESS"}};
    for (const PlayerRow& p : players) {
        rows.push_back({trimmedCell(p.num), trimmedCell(p.name), trimmedCell(p.score),
                        trimmedCell(p.ping), trimmedCell(p.address)});
    }
    return table(rows);
}

// Numbers the rows from 1 for commands typed into attach. attachActionFor uses that number as an
// index into the same listing, so the rows must stay in the order of players: sorting or filtering
// them here would make a kick hit someone else.
std::string formatNumberedPlayers(const std::vector<PlayerRow>& players) {
    if (players.empty()) return std::string(kNoPlayers);
    const auto rows = playerTableRows(players);
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string row = terminalText(join(rows[i], " | "));
        std::replace(row.begin(), row.end(), '\n', ' ');
        text += std::to_string(i + 1) + ": " + row + "\n";
    }
    return text;
}

std::string formatStatus(const StatusReport& report) {
    const RunStatus& s = report.status;
    // Each value has to stay on its own line, or a line break inside a server's name could pass
    // for another field of the status.
    const auto oneLine = [](std::string line) {
        line = terminalText(line);
        std::replace(line.begin(), line.end(), '\n', ' ');
        return line;
    };
    std::string text;
    // A run before these fields leaves them out, and so do its lines.
    if (report.namesServer) text += "name: " + oneLine(s.serverName) + "\n";
    text += "phase: " + oneLine(report.phaseName) + "\n";
    text += "map: " + (s.map.empty() ? std::string("(not listed yet)") : oneLine(s.map)) + "\n";
    const std::string players = playersLine(s);
    // The players line falls back to the bare count when playersLine has nothing to show, so the
    // field is never blank.
    text += "players: " + (players.empty() ? std::to_string(s.playerCount) : players) + "\n";
    text += "status: " + oneLine(report.notices.status) + "\n";
    text += "server: " + oneLine(report.notices.server) + "\n";
    if (report.givesMessage) text += "message: " + oneLine(s.serverMessage) + "\n";
    text += "restarts: " + std::to_string(s.restartCount) + "\n";
    return text;
}

std::string formatMaps(const std::vector<std::string>& maps) {
    if (maps.empty()) return "(no maps)\n";
    std::string text;
    // The loop takes each map by value because the text is changed before it is printed; the
    // caller's list stays as it was.
    for (std::string map : maps) {
        map = terminalText(map);
        std::replace(map.begin(), map.end(), '\n', ' ');
        text += map + "\n";
    }
    return text;
}

std::string formatRuns(const std::vector<ListedRun>& runs, bool json) {
    if (json) {
        std::string text;
        for (const ListedRun& run : runs) text += listedRunLine(run);
        return text;
    }
    // No runs means no output at all, not even the headings. The JSON form is likewise empty then.
    if (runs.empty()) return {};
    std::vector<std::vector<std::string>> rows{{"NAME", "PHASE", "DOCUMENT"}};
    for (const ListedRun& run : runs) {
        rows.push_back(
            {terminalText(run.name), terminalText(run.phase), terminalText(run.document)});
    }
    return table(rows);
}

// Fills either show or request, never both: show is text for the person typing, request is for the
// run. The caller keeps lastListing up to date, since the rows of kick and ban are looked up there
// without asking the run.
AttachAction attachActionFor(std::string_view line, const std::vector<PlayerRow>& lastListing) {
    AttachAction action;
    ControlRequest request;
    const HeadlessCommand command = parseHeadlessCommand(line);
    switch (command.kind) {
        case CommandKind::invalid:
            action.show = command.error + "\n";
            return action;
        case CommandKind::help:
            action.show = headlessCommandHelp() +
                          "Ctrl+D or Ctrl+C detaches and leaves the server running.\n";
            return action;
        case CommandKind::players:
            request.kind = RequestKind::players;
            break;
        case CommandKind::console:
            // A leading slash marks a raw command and is dropped, while other text is said to the
            // players: "/status" is sent as raw "status", and "hello" as say "hello".
            if (command.text.starts_with('/')) {
                request.kind = RequestKind::raw;
                request.text = command.text.substr(1);
            } else {
                request.kind = RequestKind::say;
                request.text = command.text;
            }
            break;
        case CommandKind::kick:
        case CommandKind::ban: {
            // Rows count from 1. With three players listed, row 3 is index 2 and row 4 is refused.
            // Before the first listing the size is 0, so every row is refused. Testing for less
            // than 1 first keeps a negative number from becoming a huge index in the cast.
            if (command.row < 1 || static_cast<std::size_t>(command.row) > lastListing.size()) {
                action.show =
                    "there is no row " + std::to_string(command.row) + " (see !players)\n";
                return action;
            }
            const PlayerRow& row = lastListing[static_cast<std::size_t>(command.row) - 1];
            request.kind = command.kind == CommandKind::kick ? RequestKind::kick : RequestKind::ban;
            // The request carries the player's identity from the listing and not the row number,
            // which means nothing to the run.
            request.player = PlayerId::of(row);
            break;
        }
        case CommandKind::map:
            request.kind = RequestKind::map;
            request.text = command.text;
            break;
        case CommandKind::bots: {
            // The parser has read it as a number already.
            int count = 0;
            std::from_chars(command.text.data(), command.text.data() + command.text.size(), count);
            request.kind = RequestKind::bots;
            request.count = count;
            break;
        }
        case CommandKind::quit:
            request.kind = RequestKind::quit;
            break;
        case CommandKind::restart:
            request.kind = RequestKind::restart;
            break;
        case CommandKind::cancelRestart:
            request.kind = RequestKind::cancelRestart;
            break;
        // Commands that parse but have no request here end up in this branch. A new CommandKind
        // does too until it gets a case of its own.
        default:
            action.show = "that command is not available in attach\n";
            return action;
    }
    // Reached only by the cases that break out of the switch, each of which has set a kind. The
    // others return early and leave the request empty, which tells the caller to send nothing.
    action.request = request;
    return action;
}

}  // namespace corvane::headless
