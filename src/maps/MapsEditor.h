// The available maps and the rotation of the document: discovery in the game folder, the
// rotation editing of the Maps page and the rows of the two map tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "maps/ListingTool.h"
#include "model/Controls.h"

namespace corvane {

inline constexpr std::size_t maximumRotationLength = 50;

class MapsEditor {
  public:
    // markEdited marks the document as changed. The game-type menu gets its entries here,
    // so every front end shows the same menu.
    MapsEditor(Controls& controls, Platform& platform, std::function<void()> markEdited,
               ListingToolPaths tools = {"/usr/bin/unzip", ownUnzipCopy()});

    void initMapArrays();

    // Discovery: the built-in maps of the game type, then those of the custom archives
    // of main and mainta.
    void getMapsFromDisk();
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
    ListingToolPaths tools_;
    std::vector<std::string> availableMapArray_;
    std::vector<std::string> selectedMapArray_;
};

}  // namespace corvane
