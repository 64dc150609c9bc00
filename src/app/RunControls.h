// The controls a run switches: the launch and file commands that wait for its end, the
// commands that act on it, Kick and Ban with the selection, and the two windows. Any
// thread, as the model is.
#pragma once

#include <vector>

#include "common/Platform.h"
#include "model/Controls.h"
#include "run/PlayerRow.h"

namespace corvane {

class RunControls {
  public:
    RunControls(Controls& controls, Platform& platform)
        : controls_(controls), platform_(platform) {}

    // A run begins: the idle commands off, the run's on, no player chosen.
    void launchColumn();
    // Kick and Ban are usable while exactly one row is selected during a run.
    void updateKickAndBan(bool runInProgress);
    // A new listing in the player table. The selection follows its player to the row it
    // now has; when that player is gone (or the row is only a kick marker) it is cleared,
    // so a kick or ban acts on nothing.
    void showPlayerTable(const std::vector<PlayerRow>& players, bool runInProgress);
    // The process has ended: nothing acts on it any longer.
    void runCommandsOff();
    // The run is over: the launch and file commands are back.
    void idle();
    void showManagementWindow();
    void hideManagementWindow();

  private:
    Controls& controls_;
    Platform& platform_;
};

}  // namespace corvane
