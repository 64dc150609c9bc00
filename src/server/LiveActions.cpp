/*
 * Turns the actions of the management window into lines for the running server. An action takes
 * its announcement, command and status text from a planning function, shows the status in blue
 * with the spinner running, and hands the lines to talk_; later_ does the finishing work. The
 * functions that take a CommandSource send without asking, while the entries for the window read
 * the selection or the fields first and may put a question. Kicks carry the table's generation
 * along with the row index, so that a mark made later names the table it was meant for.
 */
#include "server/LiveActions.h"

#include "server/AutoKick.h"
#include "server/LiveCommands.h"

namespace corvane {

LiveActions::LiveActions(Controls& controls, Platform& platform, ServerSession& session,
                         Talk talkToServer, Later later, std::function<void()> checkBotsValue)
    : controls_(controls),
      platform_(platform),
      session_(session),
      talk_(std::move(talkToServer)),
      later_(std::move(later)),
      checkBotsValue_(std::move(checkBotsValue)) {}

void LiveActions::setStatusBlue(std::string text) {
    controls_.setTextAndColour(outlet::manServerStatus, std::move(text), TextColour::blue);
}

// The spinner runs while the action's lines go out.
void LiveActions::stopSpinnerAfterLines() {
    // A zero delay still goes through later_, so the spinner isn't stopped directly in the call
    // that has just started it.
    later_(Duration(0), [this] { controls_.setAnimating(outlet::manSpinner, false); });
}

void LiveActions::redrawPlayerTable() {
    controls_.setRows(outlet::playerTable, playerTableRows(session_.playerArray()));
}

// Gives a row only when exactly one is selected; none or several give nothing. The row is copied,
// so it stays usable when a poll replaces the table.
std::optional<LiveActions::Selected> LiveActions::selectedRow() const {
    const std::vector<int> selection = controls_.selection(outlet::playerTable);
    if (selection.size() != 1 || selection[0] < 0) return std::nullopt;
    // One snapshot supplies both the rows and the generation, so the index returned belongs to
    // that very table.
    ServerSession::Snapshot table = session_.playerSnapshot();
    // The list shows the rows the selection was made in only while they are the table's:
    // a poll that rebuilt the table has also replaced them (and cleared the selection).
    if (controls_.rows(outlet::playerTable) != playerTableRows(table.rows)) return std::nullopt;
    const auto index = static_cast<std::size_t>(selection[0]);
    if (index >= table.rows.size()) return std::nullopt;
    return Selected{std::move(table.rows[index]), index, table.generation};
}

void LiveActions::manKickPlayer() {
    if (const std::optional<Selected> selected = selectedRow()) kick(*selected, {});
}

void LiveActions::kick(const Selected& player, const CommandSource& source) {
    const KickPlan plan = manualKick(player.row);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(plan.statusText);
    talk_({plan.announcement, plan.command}, source);
    // Half a second after the two lines the row is marked and the list shows it; the
    // window meanwhile goes on answering, and the list still matches the table.
    later_(Duration(0.5), [this, generation = player.generation, index = player.index] {
        // Generation and index were copied into the function, as `player` may be gone by now. The
        // index alone would not do: after a poll, row 3 can be somebody else.
        session_.markRow(generation, index, kKickedMarker);
        redrawPlayerTable();
        controls_.setAnimating(outlet::manSpinner, false);
    });
}

void LiveActions::manBanPlayer() {
    const std::optional<Selected> selected = selectedRow();
    if (!selected) return;
    // This plan serves only the question. ban() plans again from the list as it stands after the
    // alert, which may have been open for a while.
    const std::optional<BanPlan> plan =
        planBan(selected->row, controls_.text(outlet::bannedListString));
    if (!plan) return;
    platform_.beep();
    const AlertRequest question{AlertKind::banConfirmation, plan->alertMessage,
                                selected->row.address};
    if (platform_.runAlert(question) != 0) return;
    ban(*selected, {});
}

bool LiveActions::ban(const Selected& player, const CommandSource& source) {
    const std::optional<BanPlan> plan =
        planBan(player.row, controls_.text(outlet::bannedListString));
    if (!plan) return false;
    // LaunchController::shutdownSequence folds the ban list back only when this flag is set, so
    // without it the run's bans would not be taken over.
    session_.banListChanged = true;
    controls_.setAnimating(outlet::manSpinner, true);
    // Only the announcement goes out, no command. The address is added to the banned list below,
    // and that list is what autoKickPlayers plans its kicks from.
    talk_({plan->announcement}, source);
    setStatusBlue(plan->statusText);
    // Appended under the model's lock: the auto-kick pass reads the list meanwhile.
    const std::string address = player.row.address;
    controls_.update(outlet::bannedListString,
                     [&address](ControlState& s) { s.text = appendedBanList(s.text, address); },
                     {Aspect::text});
    stopSpinnerAfterLines();
    return true;
}

// Plans the whole pass from one snapshot and one reading of the banned list, then sends, marks and
// redraws action by action. Unlike a manual kick, the row is marked at once, without the half
// second's wait.
void LiveActions::autoKickPlayers() {
    ServerSession::Snapshot table = session_.playerSnapshot();
    const std::vector<AutoKickAction> actions =
        planAutoKick(table.rows, controls_.text(outlet::bannedListString));
    for (const AutoKickAction& action : actions) {
        controls_.setAnimating(outlet::manSpinner, true);
        setStatusBlue(action.statusText);
        talk_({action.announcement, action.command}, CommandSource::supervision("auto-kick"));
        session_.markRow(table.generation, action.row, kAutoKickedMarker);
        redrawPlayerTable();
    }
    // Also reached when there was nothing to kick, so a pass without actions switches the spinner
    // off as well.
    controls_.setAnimating(outlet::manSpinner, false);
}

void LiveActions::changeMapButtonControl() {
    const bool realMap = controls_.integer(outlet::mapSelector) > 0;
    controls_.setEnabled(outlet::mapSelectorButton, realMap);
    controls_.setEnabled(outlet::mapMenuItem, realMap);
}

void LiveActions::changeMap() {
    const int index = controls_.integer(outlet::mapSelector);
    const std::vector<std::string> maps = controls_.items(outlet::mapSelector);
    // Only a real map: the placeholder keeps the button and the menu item off anyway.
    if (index <= 0 || static_cast<std::size_t>(index) >= maps.size()) return;
    sendMap(maps[static_cast<std::size_t>(index)], {});
}

void LiveActions::sendMap(std::string_view map, const CommandSource& source) {
    const LiveCommand change = mapChange(map);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(change.statusText);
    talk_({change.announcement, change.command}, source);
    stopSpinnerAfterLines();
}

void LiveActions::changeBotsAmount() {
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(botsChange("").statusText);
    // The typed number goes to botsLabel first, as that is the field
    // LaunchController::checkBotsValue reads. manSetBotsLabel is read again after the check
    // because the answer may have changed it: 20 typed with a maximum of 16 becomes 0 when "Zero
    // bots" is chosen, and 0 is sent.
    controls_.setText(outlet::botsLabel, controls_.text(outlet::manSetBotsLabel));
    checkBotsValue_();
    sendBots(controls_.text(outlet::manSetBotsLabel), {});
}

void LiveActions::sendBots(std::string_view bots, const CommandSource& source) {
    const LiveCommand change = botsChange(bots);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(change.statusText);
    talk_({change.announcement, change.command}, source);
    stopSpinnerAfterLines();
}

// False means only that the question was asked and not confirmed. True means that the quit has
// been announced, not that the server has ended.
bool LiveActions::quitGame(bool ask) {
    if (ask && quitNeedsConfirmation(controls_.text(outlet::noOfPlayers))) {
        platform_.beep();
        const int choice = platform_.runAlert({AlertKind::playersConnected, kQuitAlertMessage});
        // Here choice 1 goes ahead, while in manBanPlayer it is choice 0.
        if (choice != 1) return false;
    }
    sendQuit({});
    return true;
}

void LiveActions::sendQuit(const CommandSource& source) {
    const QuitPlan plan = quitNotice();
    controls_.setAnimating(outlet::manSpinner, true);
    // Keeps the button from asking for a second quit; LaunchController::setLaunchColumn enables it
    // again at the next launch.
    controls_.setEnabled(outlet::manQuitButton, false);
    setStatusBlue(plan.statusText);
    talk_({plan.announcement}, source);
    // Set after the announcement has been handed over. Only the notice is sent here; the flag
    // records the request until launchGameThread clears it for the next run.
    session_.weHaveToQuit = true;
}

}  // namespace corvane
