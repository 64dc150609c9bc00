/*
 * Turns the change notices of one followed run into writes to the management window's controls. A
 * notice names only the kind of change; the show methods then read the run's present state and ask
 * the link what the connection adds. run_ and link_ are set and cleared together, and the show
 * methods do nothing without them. Both objects must stay alive until unfollow, another follow or
 * the destructor.
 */
#include "app/ManagementPresenter.h"

#include "app/ApplicationBadge.h"
#include "app/RunRestarts.h"
#include "run/RunPresentation.h"

namespace corvane {

ManagementPresenter::ManagementPresenter(Controls& controls, Platform& platform)
    : controls_(controls), platform_(platform), runControls_(controls, platform) {}

ManagementPresenter::~ManagementPresenter() {
    unfollow();
}

void ManagementPresenter::follow(RunApi& run, const Link& link) {
    // Takes the listener off the old run before run_ is overwritten; listener_ has meaning for
    // that run alone.
    unfollow();
    run_ = &run;
    link_ = &link;
    // Lets the new run's count fill the bots field once.
    botsShown_ = false;
    listener_ = run_->addListener([this](RunChange change) { changed(change); });
    // Nothing of the run shown before stays in the window.
    controls_.setText(outlet::manCurrentMap, "");
    controls_.setText(outlet::noOfPlayers, "");
    controls_.setText(outlet::manRestartCount, "");
    controls_.setText(outlet::currentServMess, "");
}

void ManagementPresenter::unfollow() {
    if (!run_) return;
    run_->removeListener(listener_);
    run_ = nullptr;
    link_ = nullptr;
    listener_ = 0;
}

void ManagementPresenter::changed(RunChange change) {
    switch (change) {
        case RunChange::players: {
            // The table and the badge use the same copy, so their numbers agree.
            const std::vector<PlayerRow> players = run_->players();
            runControls_.showPlayerTable(players, link_->reachable());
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

void ManagementPresenter::showSpinner() {
    if (!run_) return;
    controls_.setAnimating(outlet::manSpinner, link_->connecting());
}

void ManagementPresenter::showPlayers(bool live) {
    if (!run_) return;
    runControls_.showPlayerTable(run_->players(), live);
}

void ManagementPresenter::showPhase() {
    if (!run_) return;
    const RunPhase phase = run_->status().phase;
    const bool on = link_->reachable();
    // A restart needs a running server; cancelling is also offered while the run waits to restart.
    // Neither is offered when commands cannot reach the run.
    controls_.setEnabled(outlet::restartMenuItem, on && phase == RunPhase::running);
    controls_.setEnabled(outlet::cancelRestartMenuItem,
                         on && (phase == RunPhase::running || phase == RunPhase::waitingToRestart));
}

void ManagementPresenter::showStatus() {
    if (!run_) return;
    const RunStatus status = run_->status();
    controls_.setText(outlet::manCurrentMap, status.map);
    controls_.setText(outlet::noOfPlayers, playersLine(status));
    controls_.setText(outlet::currentServMess, status.serverMessage);
    // Until the first read the count says nothing about the run, so the line stays as follow left
    // it, empty.
    if (link_->everRead()) {
        controls_.setText(outlet::manRestartCount, restartCountText(status.restartCount));
    }
    // The field starts from the run's count; from then on it is the administrator's.
    if (!botsShown_ && link_->statusRead()) {
        botsShown_ = true;
        controls_.setText(outlet::manSetBotsLabel, std::to_string(status.botCount));
    }
    const ConnectionLine line = link_->statusLine(run_->notices());
    controls_.setTextAndColour(outlet::manServerStatus, line.text, line.colour);
}

}  // namespace corvane
