/*
 * Carries typed lines and requests to end to the run API, with the terminal as their source.
 * handleLine parses a line, answers malformed ones, help and the player list itself, and passes
 * other commands on only while the run is not idle. The row numbers that printPlayers writes are
 * the ones playerOfRow turns back into players. Typed quits and those asked for by signal meet in
 * requestQuit, where one flag tells the first from a repeated one.
 */
#include "frontends/headless/HeadlessDispatch.h"

#include "common/IntegerValue.h"
#include "common/Text.h"
#include "frontends/headless/commands/HeadlessCommands.h"

namespace corvane::headless {

CommandDispatch::CommandDispatch(RunApi& run, Report report)
    : run_(run), report_(std::move(report)) {}

// Success stays silent; only a refusal is worded.
void CommandDispatch::report(const CommandResult& result) {
    if (!result) report_(result.message);
}

void CommandDispatch::requestQuit(std::string_view why) {
    // quitTakenElsewhere sets this flag too, so after a control client's quit the first signal or
    // "!quit" here already goes to stopNow.
    if (quitRequested_) {
        // The administrator (or the service manager) will not wait any longer.
        report_(std::string(why) + " again: stopping the server now");
        run_.stopNow(terminal_);
        return;
    }
    quitRequested_ = true;
    report_(std::string(why) + ": shutting the server down");
    run_.quit(terminal_);
}

void CommandDispatch::printPlayers() {
    const auto rows = playerTableRows(run_.players());
    if (rows.empty()) {
        report_("no players in the last listing");
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        report_(std::to_string(i + 1) + ": " + join(rows[i], " | "));
    }
}

std::optional<PlayerId> CommandDispatch::playerOfRow(int row) {
    const std::vector<PlayerRow> players = run_.players();
    // Rows count from 1, so row 3 reads index 2; row 0 must be refused before the subtraction
    // below.
    if (row < 1 || static_cast<std::size_t>(row) > players.size()) {
        report_("there is no row " + std::to_string(row) + " (see !players)");
        return std::nullopt;
    }
    return PlayerId::of(players[static_cast<std::size_t>(row - 1)]);
}

void CommandDispatch::handleLine(std::string_view text) {
    const HeadlessCommand command = parseHeadlessCommand(text);
    // These kinds need no server and are answered before the idle check.
    switch (command.kind) {
        case CommandKind::invalid:
            report_(command.error);
            return;
        case CommandKind::help:
            report_(headlessCommandHelp());
            return;
        case CommandKind::players:
            printPlayers();
            return;
        default:
            break;
    }
    // Only idle refuses. While the run waits to restart, commands still go through, which
    // "!restart cancel" depends on.
    if (run_.status().phase == RunPhase::idle) {
        report_("no server is running");
        return;
    }
    switch (command.kind) {
        case CommandKind::console:
            // As the command field sends it: "/..." raw, anything else as chat. An empty
            // line (Return alone) says nothing.
            if (command.text.empty()) break;
            if (command.text.starts_with('/')) {
                // The slash only marks a raw line and is not sent: "/status" goes out as "status".
                report(run_.raw(std::string_view(command.text).substr(1), terminal_));
            } else {
                report(run_.say(command.text, terminal_));
            }
            break;
        case CommandKind::kick:
            // An unknown row has already been reported by playerOfRow, so nothing more is said
            // here.
            if (const auto player = playerOfRow(command.row)) report(run_.kick(*player, terminal_));
            break;
        case CommandKind::ban:
            if (const auto player = playerOfRow(command.row)) report(run_.ban(*player, terminal_));
            break;
        case CommandKind::map:
            report(run_.changeMap(command.text, terminal_));
            break;
        case CommandKind::bots:
            report(run_.setBots(integerValue(command.text), terminal_));
            break;
        case CommandKind::quit:
            requestQuit("!quit");
            break;
        case CommandKind::restart:
            report(run_.restart(terminal_));
            break;
        case CommandKind::cancelRestart: {
            // Read before the cancel, which may itself change the phase.
            const bool between = run_.status().phase == RunPhase::waitingToRestart;
            const CommandResult cancelled = run_.cancelRestart(terminal_);
            report(cancelled);
            // Cancelling while a server still runs does not set this. The exit status depends on
            // it: between two runs, the end then counts as chosen and not as a server that ended
            // by itself.
            if (cancelled && between) relaunchCancelled_ = true;
            break;
        }
        default:
            break;
    }
}

}  // namespace corvane::headless
