#include "app/AttachedView.h"

#include <algorithm>
#include <vector>

#include "app/ApplicationBadge.h"
#include "app/RunRestarts.h"
#include "common/Text.h"
#include "console/ConsoleChannel.h"
#include "run/RunPresentation.h"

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
                           std::string runName, std::string host)
    : run_(run),
      controls_(controls),
      platform_(platform),
      runControls_(controls, platform),
      runName_(std::move(runName)),
      host_(std::move(host)) {
    // Nothing of this program's own last run stays in the window.
    controls_.setText(outlet::theText, run_.consoleText());
    run_.addConsoleSink(this);
    listener_ = run_.addListener([this](RunChange change) { changed(change); });

    controls_.setText(outlet::manServerName, runName_);
    controls_.setTitle(outlet::managementWindow, attachedWindowTitle(runName_, host_));
    controls_.setText(outlet::manCurrentMap, "");
    controls_.setText(outlet::noOfPlayers, "");
    controls_.setText(outlet::manRestartCount, "");
    controls_.setText(outlet::currentServMess, "");
    showMaps(run_.connection());

    runControls_.launchColumn();
    runControls_.showPlayerTable(run_.players(), false);
    controls_.setEnabled(outlet::detachMenuItem, true);
    connectionChanged();

    controls_.setVisible(outlet::managementWindow, true);
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

AttachedView::~AttachedView() {
    run_.removeListener(listener_);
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
    controls_.setAnimating(outlet::manSpinner, state.state == RemoteRun::Connection::connecting);
    runControls_.updateKickAndBan(attached);
    // Out of reach, a quit would ask its question only to be refused, and a typed line would
    // be lost; the window's other commands are refused with the reason and a beep.
    for (const Outlet o : {outlet::manQuitButton, outlet::stopMenuItem, outlet::talkMenuItem,
                           outlet::rconCommandText}) {
        controls_.setEnabled(o, attached);
    }
    showPhase();
    showStatus();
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

void AttachedView::changed(RunChange change) {
    switch (change) {
        case RunChange::players: {
            const std::vector<PlayerRow> players = run_.players();
            runControls_.showPlayerTable(players, connected());
            updateApplicationBadge(platform_, static_cast<int>(players.size()));
            break;
        }
        case RunChange::phase:
            showPhase();
            break;
        case RunChange::map:
        case RunChange::status:
            showStatus();
            break;
    }
}

void AttachedView::showPhase() {
    const RunPhase phase = run_.status().phase;
    const bool on = connected();
    controls_.setEnabled(outlet::restartMenuItem, on && phase == RunPhase::running);
    controls_.setEnabled(outlet::cancelRestartMenuItem,
                         on && (phase == RunPhase::running || phase == RunPhase::waitingToRestart));
}

void AttachedView::showStatus() {
    const RunStatus status = run_.status();
    const RemoteRun::ConnectionState state = run_.connection();
    controls_.setText(outlet::manCurrentMap, status.map);
    controls_.setText(outlet::noOfPlayers, playersLine(status));
    controls_.setText(outlet::currentServMess, status.serverMessage);
    if (state.everAttached) {
        controls_.setText(outlet::manRestartCount, restartCountText(status.restartCount));
    }
    // The field starts from the run's count; from then on it is the administrator's.
    if (!botsShown_ && state.statusRead) {
        botsShown_ = true;
        controls_.setText(outlet::manSetBotsLabel, std::to_string(status.botCount));
    }
    const ConnectionLine line = connectionLine(state, runName_, host_, run_.notices().server);
    controls_.setTextAndColour(outlet::manServerStatus, line.text, line.colour);
}

}  // namespace corvane
