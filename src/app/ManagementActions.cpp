#include "app/ManagementActions.h"

#include <string>
#include <vector>

#include "common/Alerts.h"
#include "common/IntegerValue.h"
#include "run/RunPresentation.h"
#include "server/LiveCommands.h"

namespace corvane {

ManagementActions::ManagementActions(RunApi& run, Controls& controls, Platform& platform,
                                     std::function<void()> beforeBots)
    : run_(run), controls_(controls), platform_(platform), beforeBots_(std::move(beforeBots)) {}

std::optional<PlayerRow> ManagementActions::selectedPlayer() const {
    const std::vector<int> selection = controls_.selection(outlet::playerTable);
    if (selection.size() != 1 || selection[0] < 0) return std::nullopt;
    // The player as the list shows it, which is the one the administrator chose: the run
    // refuses it when its current table no longer holds that slot, name and address.
    const std::vector<std::vector<std::string>> rows = controls_.rows(outlet::playerTable);
    const auto index = static_cast<std::size_t>(selection[0]);
    if (index >= rows.size()) return std::nullopt;
    const std::vector<std::string>& cells = rows[index];
    if (cells.size() < playerTableColumns.size()) return std::nullopt;
    PlayerRow row;
    for (std::size_t c = 0; c < playerTableColumns.size(); ++c)
        row[playerTableColumns[c]] = cells[c];
    return row;
}

void ManagementActions::rconCommand() {
    const std::string field = controls_.text(outlet::rconCommandText);
    if (field.empty()) return;
    if (field.starts_with('/')) {
        showRefusal(run_.raw(std::string_view(field).substr(1), {}));
    } else {
        showRefusal(run_.say(field, {}));
    }
}

void ManagementActions::manKickPlayer() {
    if (const auto row = selectedPlayer()) showRefusal(run_.kick(PlayerId::of(*row), {}));
}

void ManagementActions::manBanPlayer() {
    const auto row = selectedPlayer();
    if (!row) return;
    // Only the question: the run appends the address to its own ban list.
    const std::optional<BanPlan> plan = planBan(*row, {});
    if (!plan) return;
    platform_.beep();
    const AlertRequest question{AlertKind::banConfirmation, plan->alertMessage, row->address};
    if (platform_.runAlert(question) != 0) return;
    // The table may have moved on while the question was open: the run checks the player.
    showRefusal(run_.ban(PlayerId::of(*row), {}));
}

void ManagementActions::changeMap() {
    const int index = controls_.integer(outlet::mapSelector);
    const std::vector<std::string> maps = controls_.items(outlet::mapSelector);
    // Only a real map: the placeholder keeps the button and the menu item off anyway.
    if (index <= 0 || static_cast<std::size_t>(index) >= maps.size()) return;
    showRefusal(run_.changeMap(maps[static_cast<std::size_t>(index)], {}));
}

void ManagementActions::changeBotsAmount() {
    if (beforeBots_) beforeBots_();
    // A number, never the field's text as such: nothing after it reaches the console.
    showRefusal(run_.setBots(integerValue(controls_.text(outlet::manSetBotsLabel)), {}));
}

bool ManagementActions::quitGame(bool ask) {
    if (run_.status().phase != RunPhase::running) return false;
    if (ask && quitNeedsConfirmation(run_.status())) {
        platform_.beep();
        const int choice = platform_.runAlert({AlertKind::playersConnected, kQuitAlertMessage});
        if (choice != 1) return false;
    }
    const CommandResult result = run_.quit({});
    showRefusal(result);
    return result.ok();
}

void ManagementActions::restartServer() {
    showRefusal(run_.restart({}));
}

void ManagementActions::cancelRestart() {
    showRefusal(run_.cancelRestart({}));
}

void ManagementActions::showRefusal(const CommandResult& result) {
    if (result) return;
    platform_.beep();
    controls_.setTextAndColour(outlet::manServerStatus, result.message, TextColour::red);
}

}  // namespace corvane
