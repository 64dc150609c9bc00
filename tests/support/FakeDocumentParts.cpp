/*
 * Keeps the ban list and the rotation in memory and mirrors them into the controls of the given
 * settings, logging each overridden command by name as it starts. Commands that call others log
 * those too, so one call from a test can leave several names in order. The ban list reaches its
 * controls as soon as it is set, while a new rotation shows only after the title refresh. Enabled
 * states are worked out from the switches and the list sizes at the moment of the call.
 */
#include "FakeDocumentParts.h"

#include "common/Text.h"
#include "maps/GameTypes.h"

namespace corvane::test {

namespace {
std::vector<std::vector<std::string>> rowsOf(const std::vector<std::string>& list) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& entry : list) rows.push_back({entry});
    return rows;
}
}  // namespace

FakeDocumentParts::FakeDocumentParts(ServerSettings& settings)
    : settings_(settings), controls_(settings.controls()) {}

// Text and rows are both built from the stored list, so they agree. The add and remove buttons
// keep their old state until applySwitchRules runs.
void FakeDocumentParts::setBanList(std::vector<std::string> entries) {
    calls.push_back("setBanList");
    banList_ = std::move(entries);
    controls_.setText(outlet::bannedListString, join(banList_, " "));
    controls_.setRows(outlet::bannedList, rowsOf(banList_));
}

// Stores the maps only; the table, title and buttons stay stale until refreshSelectedTableTitle.
void FakeDocumentParts::setRotation(std::vector<std::string> maps) {
    calls.push_back("setRotation");
    rotation_ = std::move(maps);
}

void FakeDocumentParts::refreshSelectedTableTitle() {
    calls.push_back("refreshSelectedTableTitle");
    controls_.setTitle(outlet::selectedMaps,
                       "Maps in rotation (" + std::to_string(rotation_.size()) + ")");
    controls_.setRows(outlet::selectedMaps, rowsOf(rotation_));
    // The last map cannot be removed and a rotation stops growing at 50: with 1 map only adding is
    // enabled, with 50 only removing.
    controls_.setEnabled(outlet::removeButton, rotation_.size() > 1);
    controls_.setEnabled(outlet::addButton, rotation_.size() < 50);
    controls_.setText(outlet::mapRotation, join(rotation_, " "));
}

std::vector<std::string> FakeDocumentParts::defaultRotationFor(int tag) {
    if (tag >= 1 && tag <= 3) return {"obj/mp_palermo_obj", "lib/mp_anzio_lib"};
    if (tag == 6) return {"lib/mp_anzio_lib", "lib/mp_ship_lib"};
    return {};
}

// Leaves two names in calls, its own and then the refresh's, and marks the server as edited even
// if the rotation was the same.
void FakeDocumentParts::setDefaultRotation() {
    calls.push_back("setDefaultRotation");
    rotation_ = defaultRotationFor(gameTypeTag(controls_.integer(outlet::gameType)));
    refreshSelectedTableTitle();
    controls_.setInteger(outlet::serverEdited, 1);
}

void FakeDocumentParts::runAllDefaultGroups() {
    calls.push_back("runAllDefaultGroups");
    // The groups leave the game type alone; only New resets it.
    const int gameType = controls_.integer(outlet::gameType);
    settings_.applyDefaults();
    controls_.setInteger(outlet::gameType, gameType);
    // The list must be emptied before the switch rules run, since they read its size to set the
    // remove button.
    setBanList({});
    applySwitchRules();
}

void FakeDocumentParts::applySwitchRules() {
    calls.push_back("applySwitchRules");
    const bool messages = controls_.integer(outlet::enableServMess) == 1;
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        controls_.setEnabled(o, messages);
    }
    const bool autoKick = controls_.integer(outlet::enableAutoKick) == 1;
    // Both buttons need the auto-kick switch on; then an empty list allows only adding, and 999
    // entries only removing.
    controls_.setEnabled(outlet::addIPButton, autoKick && banList_.size() < 999);
    controls_.setEnabled(outlet::removeIPButton, autoKick && !banList_.empty());
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls_.setEnabled(o, autoKick);
    }
    enableOnlineServerItems();
}

void FakeDocumentParts::enableOnlineServerItems() {
    calls.push_back("enableOnlineServerItems");
    // These three go off whatever the online switch says; only the two controls below follow it.
    for (const Outlet o : {outlet::onlineServer1, outlet::onlineServer2, outlet::onlineServer3}) {
        controls_.setEnabled(o, false);
    }
    const bool online = controls_.integer(outlet::isOnlineServer) == 1;
    controls_.setEnabled(outlet::setGameSpy, online);
    controls_.setEnabled(outlet::showInCorvaneServerList, online);
}

void FakeDocumentParts::getMapsFromDisk() {
    calls.push_back("getMapsFromDisk");
    discoveryTags.push_back(gameTypeTag(controls_.integer(outlet::gameType)));
}

void FakeDocumentParts::checkRconPass() {
    calls.push_back("checkRconPass");
    checkedPasswords.push_back(controls_.text(outlet::setRconPass));
}

}  // namespace corvane::test
