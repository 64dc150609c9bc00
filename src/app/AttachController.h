// Attaching the management window to a run of another program (a headless run on this
// machine, or on another one through ssh) and detaching from it. While attached, the
// window shows that run and its commands act on it; this program's own run cannot be
// launched, as a run in progress here cannot be attached over. Detaching (Server ▸ Detach
// or closing the window) ends the connection and whatever carries it and touches nothing
// of the run: no request, no shutdown sequence, no configuration file, no ban folded into
// this program's document. The windows and menus come back as they were.
//
// Threads: the main thread. A run's connection thread that is still opening a connection
// when the window detaches is cancelled and finishes on its own (ending ssh); only the
// controller's end waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AttachedView.h"
#include "app/ManagementActions.h"
#include "app/ManagementPresenter.h"
#include "app/RemoteRun.h"
#include "common/Platform.h"
#include "model/Controls.h"

namespace corvane {

class AttachController {
  public:
    struct Target {
        std::string name;  // the run's name (its socket's)
        std::string host;  // the machine as the window's title names it
        RemoteRun::Transport transport;
    };
    // Made by attachTarget (app/AttachTargets.h).
    // localRunInProgress: this program's own run is under way, so nothing is attached.
    AttachController(Controls& controls, Platform& platform,
                     std::function<bool()> localRunInProgress);
    AttachController(const AttachController&) = delete;
    AttachController& operator=(const AttachController&) = delete;
    // Detaches, then waits for the connection threads still finishing (their deadlines).
    ~AttachController();

    // Shows the target's run in the management window and connects to it; false (and
    // nothing changed) while this program's own run is in progress or a run is attached.
    bool attach(Target target);
    void detach();
    // After a lost connection.
    void reconnect();

    bool attached() const { return remote_ != nullptr; }
    // The attached run's window operations; null when nothing is attached.
    ManagementActions* actions() { return actions_.get(); }
    // The player table's selection changed while attached.
    void selectionChanged();

  private:
    // The outlets attaching changes, as they were before.
    struct Saved {
        std::vector<std::pair<Outlet, ControlState>> outlets;
        std::string console;
    };
    Saved save() const;
    void restore(const Saved& saved);
    void connectionChanged();
    // Ends what remains of detached runs whose connection threads have finished.
    void forgetFinished();

    Controls& controls_;
    Platform& platform_;
    std::function<bool()> localRunInProgress_;
    Saved saved_;
    ManagementPresenter presenter_;  // outlives the runs it follows
    std::unique_ptr<RemoteRun> remote_;
    std::unique_ptr<AttachedView> view_;
    std::unique_ptr<ManagementActions> actions_;
    // Detached runs whose threads were still finishing (opening a connection, ending ssh).
    std::vector<std::unique_ptr<RemoteRun>> finishing_;
};

}  // namespace corvane
