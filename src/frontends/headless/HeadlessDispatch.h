// What the headless program does with a line of its standard input and with a request to
// end, through the run API alone: chat and raw lines, the table's rows named by number,
// the map, the bots, the restart and the quit. Refusals are reported as the run API words
// them.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "run/RunApi.h"

namespace corvane::headless {

class CommandDispatch {
  public:
    using Report = std::function<void(const std::string& line)>;
    CommandDispatch(RunApi& run, Report report);

    // A line typed on standard input.
    void handleLine(std::string_view line);
    // A signal or "!quit" asks the run to end; why names it. The first asks the server to
    // quit without the players-connected question (the request is the confirmation; one
    // still starting is asked once it runs), the next ends its grace period.
    void requestQuit(std::string_view why);
    bool quitRequested() const { return quitRequested_; }
    // A quit the run took from elsewhere (a control client) counts as asked for, too.
    void quitTakenElsewhere() { quitRequested_ = true; }
    // "!restart cancel" between two runs called the relaunch off: the server stays stopped
    // by the administrator's choice.
    bool relaunchCancelled() const { return relaunchCancelled_; }

  private:
    void printPlayers();
    std::optional<PlayerId> playerOfRow(int row);
    void report(const CommandResult& result);

    RunApi& run_;
    Report report_;
    const CommandSource terminal_{CommandSource::Kind::terminal, {}};
    bool quitRequested_ = false;
    bool relaunchCancelled_ = false;
};

}  // namespace corvane::headless
