/*
 * Keeps the list of available maps and the rotation, and mirrors both in the tables and text
 * fields of the controls. A refresh empties the available list and starts a discovery; its result
 * comes back later, fills the list and runs the callbacks queued in the meantime. Edits of the
 * rotation go from the table's selection to the list and then back to the controls through one
 * refresh, so the list is what counts and the controls follow it.
 */
#include "maps/MapsEditor.h"

#include <algorithm>

#include "common/Text.h"
#include "maps/BuiltinMaps.h"
#include "maps/GameTypes.h"

namespace corvane {

MapsEditor::MapsEditor(Controls& controls, Platform& platform, std::function<void()> markEdited,
                       MapDiscoveryOptions discovery)
    : controls_(controls),
      platform_(platform),
      markEdited_(std::move(markEdited)),
      discovery_(std::make_unique<MapDiscovery>(platform, std::move(discovery))) {
    std::vector<std::string> titles;
    for (const auto& entry : gameTypes) titles.emplace_back(entry.title);
    controls_.setItems(outlet::gameType, std::move(titles));
}

void MapsEditor::initMapArrays() {
    availableMapArray_.clear();
    selectedMapArray_.clear();
}

int MapsEditor::gameTypeTag() const {
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // argument.
    return corvane::gameTypeTag(controls_.integer(outlet::gameType));
}

void MapsEditor::getMapsFromDisk() {
    // The tag is read once and travels with the request, so the built-in maps added at the end
    // match the maps found even if the control has changed since.
    const int tag = gameTypeTag();
    mapsReady_ = false;
    availableMapArray_.clear();
    controls_.setTitle(outlet::availableMaps, std::string(lookingForMapsText));
    reloadTable(outlet::availableMaps);
    // Capturing this holds because the editor owns the discovery, whose destructor keeps a late
    // result from calling back.
    discovery_->start(controls_.text(outlet::gameFolder), tag,
                      [this, tag](FoundMaps found) { mapsFound(tag, std::move(found)); });
}

void MapsEditor::mapsFound(int tag, FoundMaps found) {
    for (const std::string& line : found.logLines) platform_.systemLog(line);
    availableMapArray_.clear();
    // Built-in maps come first, then those from the archives; a map in both is listed twice.
    for (const std::string_view map : builtinMaps(tag, BuiltinVariant::availableList)) {
        availableMapArray_.emplace_back(map);
    }
    for (std::string& map : found.maps) availableMapArray_.push_back(std::move(map));
    refreshAvailableTableTitle();
    runWaiters();
}

void MapsEditor::runWaiters() {
    // Set before the waiters run, so that one which asks deferUntilMapsReady again goes straight
    // on.
    mapsReady_ = true;
    // A waiter may start a discovery of its own; those after it then wait for that one.
    std::vector<std::function<void()>> waiters = std::move(waiters_);
    // A moved-from vector has no promised content; clearing makes it empty for what the waiters
    // queue.
    waiters_.clear();
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        if (!mapsReady_) {
            // With waiters A, B and C, where A starts a discovery, B and C go back in front of
            // what A queued, so the order of asking is kept.
            waiters_.insert(waiters_.begin(), std::make_move_iterator(waiters.begin() + i),
                            std::make_move_iterator(waiters.end()));
            return;
        }
        waiters[i]();
    }
}

// True tells the caller to go on at once, and later is then neither stored nor run; false means it
// is queued and the caller should stop here.
bool MapsEditor::deferUntilMapsReady(std::function<void()> later) {
    if (mapsReady_) return true;
    waiters_.push_back(std::move(later));
    return false;
}

void MapsEditor::refreshAvailableTableTitle() {
    controls_.setTitle(outlet::availableMaps,
                       "Available maps (" + std::to_string(availableMapArray_.size()) + ")");
    reloadTable(outlet::availableMaps);
    // An empty list leaves the text field as it was.
    if (!availableMapArray_.empty()) {
        controls_.setText(outlet::availableMapList, join(availableMapArray_, " "));
    }
}

void MapsEditor::refreshMaps() {
    getMapsFromDisk();
}

void MapsEditor::selectGameType() {
    // The search only starts here; the rotation below is reset at once from the built-in maps and
    // does not wait for it.
    getMapsFromDisk();
    setDefaultRotation();
    markEdited_();
}

void MapsEditor::useDiscovery(MapDiscoveryOptions options) {
    // The old discovery is destroyed in this assignment, which waits for its listings under way
    // and drops its result. Waiters queued for it need a new refresh or emptyAvailableMaps to run.
    discovery_ = std::make_unique<MapDiscovery>(platform_, std::move(options));
}

void MapsEditor::emptyAvailableMaps() {
    // Cancelled first, or a late result would fill the list again. As mapsFound then never comes
    // for that search, the waiters are run from here.
    discovery_->cancel();
    availableMapArray_.clear();
    refreshAvailableTableTitle();
    runWaiters();
}

void MapsEditor::defaultMapArray(std::vector<std::string>& list) const {
    // The variant hangs on which object is passed, not on its content: a copy of the available
    // list would get the rotation's maps. The maps are appended, so a caller that wants only the
    // defaults clears the list first.
    const BuiltinVariant variant =
        &list == &availableMapArray_ ? BuiltinVariant::availableList : BuiltinVariant::rotation;
    for (const std::string_view map : builtinMaps(gameTypeTag(), variant)) {
        list.emplace_back(map);
    }
}

void MapsEditor::setDefaultRotation() {
    selectedMapArray_.clear();
    defaultMapArray(selectedMapArray_);
    refreshSelectedTableTitle();
    markEdited_();
}

void MapsEditor::defaultMaps() {
    setDefaultRotation();
}

void MapsEditor::addMap() {
    const std::vector<int> rows = selectedRows(outlet::availableMaps);
    if (!rows.empty()) {
        markEdited_();
        for (const int row : rows) {
            // Checked for each row: with one place left and three rows selected, the first map is
            // added and the other two beep.
            if (selectedMapArray_.size() > maximumRotationLength - 1) {
                platform_.beep();
            } else {
                selectedMapArray_.push_back(availableMapArray_[static_cast<std::size_t>(row)]);
            }
        }
    }
    refreshSelectedTableTitle();
}

void MapsEditor::removeMap() {
    const std::vector<int> rows = selectedRows(outlet::selectedMaps);
    if (!rows.empty()) {
        markEdited_();
        int removed = 0;
        for (const int row : rows) {
            // The rotation keeps at least one map: with all of three selected, the first two go
            // and the last one beeps.
            if (selectedMapArray_.size() < 2) {
                platform_.beep();
            } else {
                // The rows were numbered before anything was erased, and each removal shifts those
                // after it: rows 1 and 3 are erased at 1 and then at 2.
                selectedMapArray_.erase(selectedMapArray_.begin() + (row - removed));
                ++removed;
            }
        }
    }
    refreshSelectedTableTitle();
}

void MapsEditor::moveMapDown() {
    const std::vector<int> rows = selectedRows(outlet::selectedMaps);
    if (!rows.empty()) {
        const int n = static_cast<int>(rows.size());
        const int f = rows.front();
        // A block already at the end has nothing below it to trade with, so nothing moves and no
        // edit is marked.
        if (f + n != static_cast<int>(selectedMapArray_.size())) {
            // The block stays and the map below it is lifted over it: in A B C D with rows 1 and
            // 2, D goes from 3 to 1, giving A D B C. The selection gains 3 and loses 1, so it
            // still covers B and C.
            std::string moving = selectedMapArray_[static_cast<std::size_t>(f + n)];
            selectedMapArray_.erase(selectedMapArray_.begin() + f + n);
            selectedMapArray_.insert(selectedMapArray_.begin() + f, std::move(moving));
            std::vector<int> selection = rows;
            selection.push_back(f + n);
            std::erase(selection, f);
            std::sort(selection.begin(), selection.end());
            selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
            controls_.setSelection(outlet::selectedMaps, std::move(selection));
            markEdited_();
        }
    }
    refreshSelectedTableTitle();
}

void MapsEditor::moveMapUp() {
    const std::vector<int> rows = selectedRows(outlet::selectedMaps);
    if (!rows.empty()) {
        const int n = static_cast<int>(rows.size());
        const int f = rows.front();
        if (f != 0) {
            // The mirror of moveMapDown: in A B C D with rows 1 and 2, A is taken out and put in
            // at 2, an index that counts after the erase, giving B C A D. The selection becomes 0
            // and 1.
            std::string moving = selectedMapArray_[static_cast<std::size_t>(f - 1)];
            selectedMapArray_.erase(selectedMapArray_.begin() + (f - 1));
            selectedMapArray_.insert(selectedMapArray_.begin() + (f + n - 1), std::move(moving));
            std::vector<int> selection = rows;
            selection.push_back(f - 1);
            std::erase(selection, f + n - 1);
            std::sort(selection.begin(), selection.end());
            selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
            controls_.setSelection(outlet::selectedMaps, std::move(selection));
            markEdited_();
        }
    }
    refreshSelectedTableTitle();
}

void MapsEditor::refreshSelectedTableTitle() {
    const std::size_t count = selectedMapArray_.size();
    controls_.setTitle(outlet::selectedMaps, "Maps in rotation (" + std::to_string(count) + ")");
    reloadTable(outlet::selectedMaps);
    // The same limits as in removeMap and addMap; change them together.
    controls_.setEnabled(outlet::removeButton, count > 1);
    controls_.setEnabled(outlet::addButton, count < maximumRotationLength);
    controls_.setText(outlet::mapRotation, join(selectedMapArray_, " "));
}

void MapsEditor::setSelectedMapArray(std::vector<std::string> maps) {
    // Only the list changes; the controls show it after refreshSelectedTableTitle, and no edit is
    // marked.
    selectedMapArray_ = std::move(maps);
}

const std::vector<std::string>& MapsEditor::listOf(Outlet table) const {
    return table == outlet::selectedMaps ? selectedMapArray_ : availableMapArray_;
}

void MapsEditor::reloadTable(Outlet table) {
    const std::vector<std::string>& list = listOf(table);
    const int count = static_cast<int>(list.size());
    std::vector<std::vector<std::string>> rows;
    rows.reserve(list.size());
    for (const std::string& map : list) rows.push_back({map});
    controls_.setRows(table, std::move(rows));
    // Like any table view, rows that are gone are no longer selected.
    std::vector<int> selection = controls_.selection(table);
    if (std::erase_if(selection, [count](int row) { return row < 0 || row >= count; }) > 0) {
        controls_.setSelection(table, std::move(selection));
    }
}

// The edits lean on this result: rows inside the list can index it directly, ascending order makes
// removeMap's shift right, and without duplicates the size is the number of maps to move.
std::vector<int> MapsEditor::selectedRows(Outlet table) const {
    const int count = static_cast<int>(listOf(table).size());
    std::vector<int> rows = controls_.selection(table);
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace corvane
