// The available maps and the rotation of the document: discovery in the game folder, the
// rotation editing of the Maps page and the rows of the two map tables.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "maps/MapDiscovery.h"
#include "model/Controls.h"

namespace corvane {

inline constexpr std::size_t maximumRotationLength = 50;
// The available table's title while discovery runs.
inline constexpr std::string_view lookingForMapsText = "Looking for maps...";

class MapsEditor {
  public:
    // markEdited marks the document as changed. The game-type menu gets its entries here,
    // so every front end shows the same menu.
    // Main thread, as every operation here.
    MapsEditor(Controls& controls, Platform& platform, std::function<void()> markEdited,
               MapDiscoveryOptions discovery = {});

    void initMapArrays();

    // Discovery: the built-in maps of the game type, then those of the custom archives
    // of main and mainta. Runs in the background: until it has ended the table is empty
    // under the title "Looking for maps..." and the available list's string form stays
    // as it was. A discovery still under way gives way to the new one.
    void getMapsFromDisk();
    // No discovery under way: the available list is what the game folder offers.
    bool mapsReady() const { return mapsReady_; }
    // True when the maps are ready (later is dropped); otherwise false, and later runs
    // once the newest discovery has ended and the table shows its maps.
    bool deferUntilMapsReady(std::function<void()> later);
    // Discovery with other tools, lister or cache file from now on (tests, benchmarks);
    // one under way is dropped, and its waiters wait for the next.
    void useDiscovery(MapDiscoveryOptions options);
    void refreshAvailableTableTitle();
    void refreshMaps();     // the refresh button
    void selectGameType();  // the game-type menu
    // What a game folder that is not ready leaves: no available maps.
    void emptyAvailableMaps();

    // Appends the game type's built-in maps; the available list also gets the dm maps.
    void defaultMapArray(std::vector<std::string>& list) const;
    void setDefaultRotation();
    void defaultMaps();  // the default button

    void addMap();
    void removeMap();
    void moveMapUp();
    void moveMapDown();
    void refreshSelectedTableTitle();

    const std::vector<std::string>& selectedMapArray() const { return selectedMapArray_; }
    // A document's rotation, taken as it is; the caller refreshes the table.
    void setSelectedMapArray(std::vector<std::string> maps);

    // The tag of the game type selected in the menu.
    int gameTypeTag() const;

  private:
    // The list a map table shows: the rotation, or the available maps.
    const std::vector<std::string>& listOf(Outlet table) const;
    void reloadTable(Outlet table);
    // The selected rows of a table that still exist, ascending.
    std::vector<int> selectedRows(Outlet table) const;

    Controls& controls_;
    Platform& platform_;
    std::function<void()> markEdited_;
    // The end of a discovery (of the tag it was started for): the list and its waiters.
    void mapsFound(int tag, FoundMaps found);
    void runWaiters();

    bool mapsReady_ = true;
    std::vector<std::function<void()>> waiters_;
    std::vector<std::string> availableMapArray_;
    std::vector<std::string> selectedMapArray_;
    std::unique_ptr<MapDiscovery> discovery_;  // last: its thread ends first
};

}  // namespace corvane
