/*
 * Switches menu items, buttons and the two windows as a run begins and ends. launchColumn turns
 * two fixed lists in opposite directions; runCommandsOff turns the run's list off again and idle
 * gives the other list back. No state is kept here: the player selection is read from the controls
 * each time.
 */
#include "app/RunControls.h"

#include <string>

namespace corvane {

namespace {

constexpr std::string_view pleaseWait = "Please wait while the game starts...";

// The controls a run switches off, and a complete shutdown switches back on.
constexpr Outlet idleOnly[] = {outlet::launchButton,       outlet::launchMenuItem,
                               outlet::fileNewMenuItem,    outlet::fileOpenMenuItem,
                               outlet::fileRecentMenuItem, outlet::quitMenuItem,
                               outlet::prefsMenuItem,      outlet::checkUpdateMenuItem};
constexpr Outlet runOnly[] = {outlet::stopMenuItem, outlet::talkMenuItem, outlet::kickMenuItem,
                              outlet::banMenuItem};

}  // namespace

void RunControls::launchColumn() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, false);
    for (const Outlet o : runOnly) controls_.setEnabled(o, true);
    // A new run starts with no player chosen.
    controls_.setSelection(outlet::playerTable, {});
    // The loop above has just enabled Kick and Ban with the rest of runOnly; the selection is now
    // empty, so this turns both off again.
    updateKickAndBan(true);
    controls_.setEnabled(outlet::mapMenuItem, false);
    controls_.setEnabled(outlet::manQuitButton, true);
    controls_.setEnabled(outlet::mapSelectorButton, false);
}

void RunControls::updateKickAndBan(bool runInProgress) {
    const bool one = runInProgress && controls_.selection(outlet::playerTable).size() == 1;
    controls_.setEnabled(outlet::kickMenuItem, one);
    controls_.setEnabled(outlet::banMenuItem, one);
}

void RunControls::runCommandsOff() {
    for (const Outlet o : runOnly) controls_.setEnabled(o, false);
    // The map item is in neither list, so it needs its own line.
    controls_.setEnabled(outlet::mapMenuItem, false);
}

void RunControls::idle() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, true);
}

void RunControls::showManagementWindow() {
    // Until the first poll has listed the players and the map.
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, true);
    // Hidden only after the other window is shown, so one of the two stays visible throughout.
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

void RunControls::hideManagementWindow() {
    controls_.setVisible(outlet::mainWindow, true);
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, false);
    Platform& platform = platform_;
    // The task captures the platform and not this, so it stays valid if this object is gone when
    // it runs; the platform must live until then.
    platform_.postToMain([&platform] { platform.bringToFront(outlet::mainWindow); });
}

}  // namespace corvane
