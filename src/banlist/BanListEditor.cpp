/*
 * Keeps a list of banned addresses in step with two copies of it in the controls: the string form
 * and the rows of the table. The vector is the master; a change goes to it first, then
 * setBanListString and reloadTable rewrite the copies, and the selection and buttons follow. Only
 * getBanlistFromBanlistString runs the other way, rebuilding the vector from the string form.
 */
#include "banlist/BanListEditor.h"

#include <algorithm>

#include "banlist/BanAddress.h"
#include "common/Alerts.h"

namespace corvane {

namespace {
constexpr const char* consultHelp = "Please consult our online help.";
}  // namespace

BanListEditor::BanListEditor(Controls& controls, Platform& platform,
                             std::function<void()> markEdited)
    : controls_(controls), platform_(platform), markEdited_(std::move(markEdited)) {}

void BanListEditor::addIP() {
    const std::string candidate =
        banCandidate({controls_.text(outlet::ipAddress1), controls_.text(outlet::ipAddress2),
                      controls_.text(outlet::ipAddress3), controls_.text(outlet::ipAddress4)});
    // The same limit as in canAdd: with 998 entries one more fits, with 999 the click only beeps.
    if (banListArray_.size() > maximumBanListLength - 1) {
        platform_.beep();
        return;
    }
    if (isRefusedBanAddress(candidate)) {
        alertWithHelp(platform_, AlertKind::addressCannotBeBanned, consultHelp, HelpTopic::addIp);
        return;
    }
    if (std::find(banListArray_.begin(), banListArray_.end(), candidate) != banListArray_.end()) {
        alertWithHelp(platform_, AlertKind::addressAlreadyBanned, consultHelp, HelpTopic::addIp);
        return;
    }
    banListArray_.push_back(candidate);
    markEdited_();
    setBanListString();
    reloadTable();
    selectLastRow();
    // Needed after the push because the new entry may be the 999th, which turns Add off.
    updateAddButton();
    controls_.setEnabled(outlet::removeIPButton, true);
}

// A refused or duplicate address does not disable Add; addIP answers those with an alert when it
// is clicked.
bool BanListEditor::canAdd() const {
    if (controls_.integer(outlet::enableAutoKick) != 1) return false;
    if (banListArray_.size() >= maximumBanListLength) return false;
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        if (!isCompleteOctet(controls_.text(o))) return false;
    }
    return true;
}

void BanListEditor::updateAddButton() {
    controls_.setEnabled(outlet::addIPButton, canAdd());
}

void BanListEditor::removeIP() {
    std::vector<int> rows = controls_.selection(outlet::bannedList);
    std::sort(rows.begin(), rows.end());
    // Sorting comes first because unique drops only neighbouring repeats. A repeated row would
    // cost another entry: with 2 listed twice, the second pass would erase index 1.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [](int row) { return row < 0; });
    if (!rows.empty()) {
        int removed = 0;
        for (const int row : rows) {
            // Each erase moves the later entries down by one, so ascending rows are corrected by
            // the number already removed. With rows 1 and 3 selected, index 1 goes first, then
            // index 2, which held row 3.
            const auto at = static_cast<std::size_t>(row - removed);
            // A row whose entry is gone (the list ran empty) cannot be removed.
            if (at >= banListArray_.size()) {
                platform_.beep();
                continue;
            }
            banListArray_.erase(banListArray_.begin() + static_cast<std::ptrdiff_t>(at));
            ++removed;
        }
        markEdited_();
        setBanListString();
        reloadTable();
        // For an empty list reloadTable has already dropped whatever was selected.
        if (!banListArray_.empty()) selectLastRow();
    }
    controls_.setEnabled(outlet::removeIPButton, !banListArray_.empty());
    // Below the limit again, so a full list can take new entries without another click.
    updateAddButton();
}

void BanListEditor::setBanListString() {
    controls_.setText(outlet::bannedListString, banListString(banListArray_));
}

void BanListEditor::getBanlistFromBanlistString() {
    banListArray_ = banListFromString(controls_.text(outlet::bannedListString));
    markEdited_();
    // Writes the string form back from the parsed entries, so extra spaces between them disappear.
    setBanListString();
    reloadTable();
    selectLastRow();
    updateAddButton();
    controls_.setEnabled(outlet::removeIPButton, !banListArray_.empty());
}

void BanListEditor::clear() {
    setEntries({});
}

// Does not call markEdited_, unlike the add, remove and fold-back paths, so filling or clearing
// the list this way does not itself mark the document as changed.
void BanListEditor::setEntries(std::vector<std::string> entries) {
    banListArray_ = std::move(entries);
    setBanListString();
    reloadTable();
}

void BanListEditor::reloadTable() {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(banListArray_.size());
    for (const std::string& entry : banListArray_) rows.push_back({entry});
    controls_.setRows(outlet::bannedList, std::move(rows));
    std::vector<int> selection = controls_.selection(outlet::bannedList);
    const int count = static_cast<int>(banListArray_.size());
    // Drops selected rows beyond the new end, such as row 4 when three entries remain, and writes
    // the selection only if something was dropped.
    if (std::erase_if(selection, [count](int row) { return row < 0 || row >= count; }) > 0) {
        controls_.setSelection(outlet::bannedList, std::move(selection));
    }
}

void BanListEditor::selectLastRow() {
    if (banListArray_.empty()) {
        controls_.setSelection(outlet::bannedList, {});
    } else {
        controls_.setSelection(outlet::bannedList, {static_cast<int>(banListArray_.size()) - 1});
    }
}

}  // namespace corvane
