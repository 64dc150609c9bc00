#include "app/AttachedView.h"

#include <algorithm>
#include <vector>

#include "common/Text.h"
#include "console/ConsoleChannel.h"

namespace corvane {

namespace {

constexpr std::string_view mapPlaceholder = "select a map...";

}  // namespace

std::string attachedWindowTitle(std::string_view serverName, std::string_view host) {
    return std::string(serverName) + " on " + std::string(host) + " \u2014 Corvane";
}

ConnectionLine connectionLine(const RemoteRun::ConnectionState& state, std::string_view runName,
                              std::string_view host, std::string_view serverStatus) {
    using Connection = RemoteRun::Connection;
    switch (state.state) {
        case Connection::connecting:
            return {"Connecting to " + std::string(runName) + " on " + std::string(host) + "...",
                    TextColour::blue};
        case Connection::attached:
            if (serverStatus.empty()) {
                return {"Attached to " + std::string(runName) + " on " + std::string(host) + ".",
                        TextColour::black};
            }
            return {std::string(serverStatus), TextColour::black};
        case Connection::lost: {
            // One line: ssh's message may have several.
            std::string reason = state.reason;
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            return {"Connection lost: " + reason, TextColour::red};
        }
    }
    return {};
}

AttachedView::AttachedView(RemoteRun& run, Controls& controls, Platform& platform,
                           ManagementPresenter& presenter, std::string runName, std::string host)
    : run_(run),
      controls_(controls),
      platform_(platform),
      presenter_(presenter),
      runControls_(controls, platform),
      runName_(std::move(runName)),
      host_(std::move(host)) {
    // Nothing of this program's own last run stays in the window.
    controls_.setText(outlet::theText, run_.consoleText());
    run_.addConsoleSink(this);

    controls_.setText(outlet::manServerName, runName_);
    controls_.setTitle(outlet::managementWindow, attachedWindowTitle(runName_, host_));
    presenter_.follow(run_, *this);
    showMaps(run_.connection());

    runControls_.launchColumn();
    presenter_.showPlayers(false);
    controls_.setEnabled(outlet::detachMenuItem, true);
    connectionChanged();

    controls_.setVisible(outlet::managementWindow, true);
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

AttachedView::~AttachedView() {
    presenter_.unfollow();
    // Returns once the connection's thread no longer tells this view.
    run_.removeConsoleSink(this);
}

bool AttachedView::connected() const {
    return run_.connection().state == RemoteRun::Connection::attached;
}

void AttachedView::consoleText(std::string_view text, bool replaced) {
    if (replaced) {
        controls_.setText(outlet::theText, std::string(text));
    } else {
        controls_.appendTextCapped(outlet::theText, text, consoleCap);
    }
}

void AttachedView::connectionChanged() {
    const RemoteRun::ConnectionState state = run_.connection();
    if (!state.serverName.empty()) {
        controls_.setText(outlet::manServerName, state.serverName);
        controls_.setTitle(outlet::managementWindow, attachedWindowTitle(state.serverName, host_));
    }
    showMaps(state);
    const bool attached = state.state == RemoteRun::Connection::attached;
    controls_.setEnabled(outlet::reconnectMenuItem, state.state == RemoteRun::Connection::lost);
    presenter_.showSpinner();
    runControls_.updateKickAndBan(attached);
    // Out of reach, a quit would ask its question only to be refused, and a typed line would
    // be lost; the window's other commands are refused with the reason and a beep.
    for (const Outlet o : {outlet::manQuitButton, outlet::stopMenuItem, outlet::talkMenuItem,
                           outlet::rconCommandText}) {
        controls_.setEnabled(o, attached);
    }
    presenter_.showPhase();
    presenter_.showStatus();
}

void AttachedView::showMaps(const RemoteRun::ConnectionState& state) {
    // The run's own maps once it listed them; before that (or from a run that lists none)
    // the maps this program knows: the run takes only those it has itself, and says so.
    std::vector<std::string> maps =
        state.maps ? *state.maps : splitWords(controls_.text(outlet::availableMapList));
    if (mapsShown_ && *mapsShown_ == maps) return;
    mapsShown_ = maps;
    maps.insert(maps.begin(), std::string(mapPlaceholder));
    controls_.setItems(outlet::mapSelector, std::move(maps));
    controls_.setInteger(outlet::mapSelector, 0);
}

void AttachedView::selectionChanged() {
    runControls_.updateKickAndBan(connected());
}

bool AttachedView::connecting() const {
    return run_.connection().state == RemoteRun::Connection::connecting;
}

bool AttachedView::everRead() const {
    return run_.connection().everAttached;
}

bool AttachedView::statusRead() const {
    return run_.connection().statusRead;
}

ConnectionLine AttachedView::statusLine(const RunNotices& notices) const {
    return connectionLine(run_.connection(), runName_, host_, notices.server);
}

}  // namespace corvane
