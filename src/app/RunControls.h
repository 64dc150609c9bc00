// The controls a run switches: the launch and file commands that wait for its end, the
// commands that act on it, Kick and Ban with the selection, and the two windows. Any
// thread, as the model is.
#pragma once

#include "common/Platform.h"
#include "model/Controls.h"

namespace corvane {

class RunControls {
  public:
    RunControls(Controls& controls, Platform& platform)
        : controls_(controls), platform_(platform) {}

    // A run begins: the idle commands off, the run's on, no player chosen.
    void launchColumn();
    // Kick and Ban are usable while exactly one row is selected during a run.
    void updateKickAndBan(bool runInProgress);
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
