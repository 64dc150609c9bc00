/*
 * Joins the parts of the current document and gives the document commands access to them. Edits
 * reported by the map, ban list and defaults parts all raise one unsaved-changes flag in the
 * controls model. The methods after the constructor are the DocumentParts interface: they forward
 * to the part concerned and keep no state of their own.
 */
#include "app/DocController.h"

namespace corvane {

DocController::DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                             ServerSettings& settings, MapDiscoveryOptions discovery)
    : controls_(controls),
      maps_(
          controls, platform, [this] { setServerEdited(true); }, std::move(discovery)),
      banList_(controls, platform, [this] { setServerEdited(true); }),
      defaults_(settings, banList_, [this] { setServerEdited(true); }),
      documents_(controls, platform, settings, preferences) {
    documents_.attachParts(*this);
    maps_.initMapArrays();
    banList_.clear();
    maps_.refreshAvailableTableTitle();
    maps_.setDefaultRotation();
    // Must stay last: an edit reported by the steps above would otherwise leave a new document
    // marked as changed.
    setServerEdited(false);
}

void DocController::setBanList(std::vector<std::string> entries) {
    banList_.setEntries(std::move(entries));
}

void DocController::setRotation(std::vector<std::string> maps) {
    maps_.setSelectedMapArray(std::move(maps));
}

std::vector<std::string> DocController::banList() const {
    return banList_.entries();
}

std::vector<std::string> DocController::rotation() const {
    return maps_.selectedMapArray();
}

void DocController::refreshSelectedTableTitle() {
    maps_.refreshSelectedTableTitle();
}

void DocController::setDefaultRotation() {
    maps_.setDefaultRotation();
}

void DocController::runAllDefaultGroups() {
    defaults_.netWorkDefaults();
    defaults_.serverDefaults();
    defaults_.gameDefaults();
    defaults_.generalDefaults();
}

void DocController::applySwitchRules() {
    defaults_.applyEnableRules();
}

void DocController::enableOnlineServerItems() {
    defaults_.enableOnlineServerItems();
}

void DocController::getMapsFromDisk() {
    maps_.getMapsFromDisk();
}

void DocController::checkRconPass() {
    // Without a callback the check is skipped, since calling an empty std::function throws.
    if (passwordCheck) passwordCheck();
}

}  // namespace corvane
