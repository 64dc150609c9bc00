// Shows a run attached to in the management window through the outlets this program's own
// run writes: the console (kept to the console's cap, as the console channel keeps it), the
// server's name and the maps it takes, with the run's state through the window's presenter;
// and it switches the commands that act on the run with its connection. So the window's
// console (find, save, history), its table and its buttons work on it unchanged.
//
// Threads: made, told and destroyed on the main thread; the console arrives on the run's
// connection thread and goes straight into the model, which takes writes from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ManagementPresenter.h"
#include "app/RemoteRun.h"
#include "app/RunControls.h"
#include "common/Platform.h"
#include "model/Controls.h"

namespace corvane {

// "SERVER NAME on HOST — Corvane".
std::string attachedWindowTitle(std::string_view serverName, std::string_view host);

// The status line for a connection state: connecting, the run's own line, the loss.
ConnectionLine connectionLine(const RemoteRun::ConnectionState& state, std::string_view runName,
                              std::string_view host, std::string_view serverStatus);

class AttachedView final : private ConsoleSink, private ManagementPresenter::Link {
  public:
    // runName: the run's name (its socket's); host: the machine as the title names it.
    // Shows the window with the run's state as it is (nothing yet, before it connects).
    // presenter: the management window's, pointed at the run while the view lasts.
    AttachedView(RemoteRun& run, Controls& controls, Platform& platform,
                 ManagementPresenter& presenter, std::string runName, std::string host);
    AttachedView(const AttachedView&) = delete;
    AttachedView& operator=(const AttachedView&) = delete;
    ~AttachedView() override;

    // The connection changed (told by the run's owner from its events).
    void connectionChanged();
    // Kick and Ban follow the selection while the connection is attached.
    void selectionChanged();

  private:
    void consoleText(std::string_view text, bool replaced) override;
    void lineSent(std::string_view, const CommandSource&) override {}
    bool reachable() const override { return connected(); }
    bool connecting() const override;
    bool everRead() const override;
    bool statusRead() const override;
    ConnectionLine statusLine(const RunNotices& notices) const override;
    // The map pop-up, refilled only when the maps change: a refill resets its choice.
    void showMaps(const RemoteRun::ConnectionState& state);
    bool connected() const;

    RemoteRun& run_;
    Controls& controls_;
    Platform& platform_;
    ManagementPresenter& presenter_;
    RunControls runControls_;
    const std::string runName_;
    const std::string host_;
    std::optional<std::vector<std::string>> mapsShown_;  // the pop-up's maps, placeholder aside
};

}  // namespace corvane
