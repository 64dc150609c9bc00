// The management window's operations on the run it shows, as adapters of the run API: each
// reads its controls, asks where the desktop always asked (the ban question, "There are
// players connected", and for this program's own run the bots question), then calls the
// API. A refusal is the beep with its reason in the window's status line. The same adapters
// drive this program's own run and a run attached to, so the window works the same on both.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <optional>

#include "common/Platform.h"
#include "model/Controls.h"
#include "run/PlayerRow.h"
#include "run/RunApi.h"

namespace corvane {

class ManagementActions {
  public:
    // beforeBots runs before the bots field's number is sent and may change the field:
    // this program's own run asks there whether the bots would fill its server. A run
    // attached to checks its own document's slots.
    ManagementActions(RunApi& run, Controls& controls, Platform& platform,
                      std::function<void()> beforeBots = {});

    // The command field: "/..." as a console command, anything else as chat.
    void rconCommand();
    // Kick and Ban act on the player of the one selected row as the table shows it; the
    // run refuses one its current table no longer holds. Ban asks first.
    void manKickPlayer();
    void manBanPlayer();
    // The map chosen in the live map pop-up (its first entry is only the placeholder).
    void changeMap();
    void changeBotsAmount();
    // Asks the server to quit, with the players-connected question when ask and players
    // are on; false when nothing runs, the administrator kept it running or the run refused.
    bool quitGame(bool ask = true);
    void restartServer();
    void cancelRestart();

    // A command the window gave that the run refused (at once, or later for a run attached
    // to): the beep, and why in the window's status line. Nothing for a command done.
    void showRefusal(const CommandResult& result);

    // The player of the one selected row, as the table shows it.
    std::optional<PlayerRow> selectedPlayer() const;

  private:
    RunApi& run_;
    Controls& controls_;
    Platform& platform_;
    std::function<void()> beforeBots_;
};

}  // namespace corvane
