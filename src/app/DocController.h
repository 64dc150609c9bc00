// The document side of the program: the current configuration document, its maps and ban
// list, the change tracking and the game-folder check. The operations live in small parts
// (maps/, banlist/, document/, server/); this class holds them together.
#pragma once

#include "app/Controls.h"
#include "app/Platform.h"
#include "app/PreferenceStore.h"
#include "banlist/BanListEditor.h"
#include "maps/MapsEditor.h"
#include "settings/DefaultGroups.h"
#include "settings/ServerSettings.h"

namespace corvane {

class DocController {
  public:
    // tools: where discovery finds the archive-listing tool.
    DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                  ServerSettings& settings,
                  ListingToolPaths tools = {"/usr/bin/unzip", ownUnzipCopy()});

    // The unsaved-changes flag, kept in the model so the window can show it.
    bool serverEdited() const { return controls_.integer(outlet::serverEdited) != 0; }
    void setServerEdited(bool edited) {
        controls_.setInteger(outlet::serverEdited, edited ? 1 : 0);
    }
    // Action of the controls whose changes the snapshot does not see.
    void documentEdited() { setServerEdited(true); }

    MapsEditor& maps() { return maps_; }
    BanListEditor& banList() { return banList_; }
    DefaultGroups& defaults() { return defaults_; }

    // The rows of the three tables: available maps, rotation and ban list.
    int numberOfRowsInTableView(Outlet table) const;
    std::string objectValueForTableColumn(Outlet table, int row) const;

  private:
    Controls& controls_;
    Platform& platform_;
    PreferenceStore& preferences_;
    ServerSettings& settings_;
    MapsEditor maps_;
    BanListEditor banList_;
    DefaultGroups defaults_;
};

}  // namespace corvane
