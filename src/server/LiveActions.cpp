/*
 * Carries out live actions by taking a ready-made plan of texts, showing its status, and handing
 * its lines to talk_. Work that must follow the lines, such as stopping the spinner or marking a
 * kicked row, goes through later_. Ban and auto-kick work together through the ban list text: ban
 * adds an address, and autoKickPlayers acts on it. Quitting is likewise only requested here,
 * through a flag in the session.
 */
#include "server/LiveActions.h"

#include "server/AutoKick.h"
#include "server/LiveCommands.h"

namespace corvane {

LiveActions::LiveActions(Controls& controls, ServerSession& session, Talk talkToServer, Later later)
    : controls_(controls),
      session_(session),
      talk_(std::move(talkToServer)),
      later_(std::move(later)) {}

void LiveActions::setStatusBlue(std::string text) {
    controls_.setTextAndColour(outlet::manServerStatus, std::move(text), TextColour::blue);
}

// The spinner runs while the action's lines go out.
void LiveActions::stopSpinnerAfterLines() {
    // The function holds this, so the object must outlive whatever is still waiting in later_.
    later_(Duration(0), [this] { controls_.setAnimating(outlet::manSpinner, false); });
}

void LiveActions::redrawPlayerTable() {
    controls_.setRows(outlet::playerTable, playerTableRows(session_.playerArray()));
}

void LiveActions::kick(const Selected& player, const CommandSource& source) {
    const KickPlan plan = manualKick(player.row);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(plan.statusText);
    talk_({plan.announcement, plan.command}, source);
    // Half a second after the two lines the row is marked and the list shows it; the
    // window meanwhile goes on answering, and the list still matches the table.
    later_(Duration(0.5), [this, generation = player.generation, index = player.index] {
        session_.markRow(generation, index, kKickedMarker);
        redrawPlayerTable();
        controls_.setAnimating(outlet::manSpinner, false);
    });
}

// Sends no kick command. The address added to the list lets a later autoKickPlayers pass find the
// player, which is why the announcement speaks of a delay.
bool LiveActions::ban(const Selected& player, const CommandSource& source) {
    const std::optional<BanPlan> plan =
        planBan(player.row, controls_.text(outlet::bannedListString));
    // Checked before anything is touched, so a refused ban leaves the flag, the spinner and the
    // list as they were.
    if (!plan) return false;
    session_.banListChanged = true;
    controls_.setAnimating(outlet::manSpinner, true);
    talk_({plan->announcement}, source);
    setStatusBlue(plan->statusText);
    // Appended under the model's lock: the auto-kick pass reads the list meanwhile.
    const std::string address = player.row.address;
    // Appends to the text as it is at this moment. The plan's newBannedListString comes from an
    // earlier read, and storing it could drop an address added in between.
    controls_.update(outlet::bannedListString,
                     [&address](ControlState& s) { s.text = appendedBanList(s.text, address); },
                     {Aspect::text});
    stopSpinnerAfterLines();
    return true;
}

// Plans on a snapshot, and planAutoKick renames rows in that copy only; markRow therefore has to
// carry each marker over to the session's table. An address listed twice yields two actions for
// the same row.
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
    controls_.setAnimating(outlet::manSpinner, false);
}

void LiveActions::changeMapButtonControl() {
    // The first item, index 0, does not count as a map, and neither does a negative index.
    const bool realMap = controls_.integer(outlet::mapSelector) > 0;
    controls_.setEnabled(outlet::mapSelectorButton, realMap);
    controls_.setEnabled(outlet::mapMenuItem, realMap);
}

void LiveActions::sendMap(std::string_view map, const CommandSource& source) {
    const LiveCommand change = mapChange(map);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(change.statusText);
    talk_({change.announcement, change.command}, source);
    stopSpinnerAfterLines();
}

void LiveActions::sendBots(std::string_view bots, const CommandSource& source) {
    const LiveCommand change = botsChange(bots);
    controls_.setAnimating(outlet::manSpinner, true);
    setStatusBlue(change.statusText);
    talk_({change.announcement, change.command}, source);
    stopSpinnerAfterLines();
}

void LiveActions::sendQuit(const CommandSource& source) {
    const QuitPlan plan = quitNotice();
    controls_.setAnimating(outlet::manSpinner, true);
    // Turned off before the lines go out, so the button cannot ask for a second quit.
    controls_.setEnabled(outlet::manQuitButton, false);
    setStatusBlue(plan.statusText);
    talk_({plan.announcement}, source);
    // Set before the wake-up, so that the loop finds the request when it wakes.
    session_.weHaveToQuit = true;
    session_.loopWake->notify();  // its "quit" comes at the loop's next second
}

}  // namespace corvane
