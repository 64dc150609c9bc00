#include "app/DocController.h"

namespace corvane {

DocController::DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                             ServerSettings& settings, ListingToolPaths tools)
    : controls_(controls),
      platform_(platform),
      preferences_(preferences),
      settings_(settings),
      maps_(
          controls, platform, [this] { setServerEdited(true); }, std::move(tools)),
      banList_(controls, platform, [this] { setServerEdited(true); }),
      defaults_(settings, banList_, [this] { setServerEdited(true); }) {
    maps_.initMapArrays();
    banList_.clear();
    maps_.refreshAvailableTableTitle();
    maps_.setDefaultRotation();
    setServerEdited(false);
}

int DocController::numberOfRowsInTableView(Outlet table) const {
    if (table == outlet::bannedList) return banList_.numberOfRowsInTableView();
    return maps_.numberOfRowsInTableView(table);
}

std::string DocController::objectValueForTableColumn(Outlet table, int row) const {
    if (table == outlet::bannedList) return banList_.objectValueForRow(row);
    return maps_.objectValueForTableColumn(table, row);
}

}  // namespace corvane
