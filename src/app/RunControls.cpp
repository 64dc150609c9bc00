/*
 * Switches menu items, buttons and the two windows as a run starts, lists its players and ends.
 * Two outlet tables drive the bulk switching, and the state itself lives in the shared controls
 * model. The player table's selection decides whether Kick and Ban are on, so whatever changes
 * that selection here is followed by updateKickAndBan.
 */
#include "app/RunControls.h"

#include <string>

namespace corvane {

namespace {

constexpr std::string_view pleaseWait = "Please wait while the game starts...";

// The controls a run switches off, and a complete shutdown switches back on.
constexpr Outlet idleOnly[] = {
    outlet::launchButton,     outlet::launchMenuItem,      outlet::fileNewMenuItem,
    outlet::fileOpenMenuItem, outlet::fileRecentMenuItem,  outlet::quitMenuItem,
    outlet::prefsMenuItem,    outlet::checkUpdateMenuItem, outlet::attachMenuItem};
constexpr Outlet runOnly[] = {outlet::stopMenuItem, outlet::talkMenuItem, outlet::kickMenuItem,
                              outlet::banMenuItem};

// Two rows of the player list are one player when slot, name and address agree; score and
// ping change from poll to poll.
bool samePlayer(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t cell = 0; cell < playerTableColumns.size(); ++cell) {
        // The cell index counts in the table's displayed order, so the column it stands for is
        // looked up first.
        const PlayerRow::Column c = playerTableColumns[cell];
        if (c != PlayerRow::numColumn && c != PlayerRow::nameColumn &&
            c != PlayerRow::addressColumn) {
            continue;
        }
        // A row too short to hold an identifying cell matches nothing.
        if (cell >= a.size() || cell >= b.size() || a[cell] != b[cell]) return false;
    }
    return true;
}

}  // namespace

void RunControls::launchColumn() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, false);
    for (const Outlet o : runOnly) controls_.setEnabled(o, true);
    // A new run starts with no player chosen.
    controls_.setSelection(outlet::playerTable, {});
    // The loop over runOnly has just switched Kick and Ban on; with the selection now empty, this
    // puts them off again, so it has to come after both steps.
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

void RunControls::showPlayerTable(const std::vector<PlayerRow>& players, bool runInProgress) {
    std::vector<std::vector<std::string>> rows = playerTableRows(players);
    controls_.update(outlet::playerTable,
                     [&rows](ControlState& s) {
                         std::vector<int> selection;
                         for (const int old : s.selection) {
                             if (old < 0 || static_cast<std::size_t>(old) >= s.rows.size())
                                 continue;
                             // s.rows still holds the previous listing here, which is what the old
                             // index refers to. If row 2 was selected and its player is now in row
                             // 0, the new selection is {0}.
                             const auto& was = s.rows[static_cast<std::size_t>(old)];
                             for (std::size_t i = 0; i < rows.size(); ++i) {
                                 if (samePlayer(rows[i], was))
                                     selection.push_back(static_cast<int>(i));
                             }
                         }
                         // Several matches, say rows 0 and 3 with equal slot, name and address,
                         // leave it open who was meant, so none stays selected.
                         if (selection.size() > 1) selection.clear();
                         // Replaced only after the matching above, which reads the old rows.
                         s.rows = std::move(rows);
                         s.selection = std::move(selection);
                     },
                     {Aspect::rows, Aspect::selection});
    updateKickAndBan(runInProgress);
}

void RunControls::runCommandsOff() {
    for (const Outlet o : runOnly) controls_.setEnabled(o, false);
    controls_.setEnabled(outlet::mapMenuItem, false);
}

void RunControls::idle() {
    for (const Outlet o : idleOnly) controls_.setEnabled(o, true);
}

void RunControls::showManagementWindow() {
    // Until the first poll has listed the players and the map.
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    // Shown before the main window is hidden, so one of the two stays visible;
    // hideManagementWindow keeps the same order the other way round.
    controls_.setVisible(outlet::managementWindow, true);
    controls_.setVisible(outlet::mainWindow, false);
    platform_.bringToFront(outlet::managementWindow);
}

void RunControls::hideManagementWindow() {
    controls_.setVisible(outlet::mainWindow, true);
    controls_.setText(outlet::noOfPlayers, std::string(pleaseWait));
    controls_.setText(outlet::manCurrentMap, std::string(pleaseWait));
    controls_.setVisible(outlet::managementWindow, false);
    // The posted task captures the platform and not this object, so it doesn't need the
    // RunControls to exist when it runs, only the platform.
    Platform& platform = platform_;
    platform_.postToMain([&platform] { platform.bringToFront(outlet::mainWindow); });
}

}  // namespace corvane
