// The document side of the program: the current configuration document, its maps and ban
// list, the default groups and the change tracking. The operations live in small parts
// (maps/, banlist/, settings/, document/); this class holds them together and gives the
// document commands the parts they work with.
#pragma once

#include <functional>

#include "banlist/BanListEditor.h"
#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "document/DocumentCommands.h"
#include "document/DocumentParts.h"
#include "maps/MapsEditor.h"
#include "model/Controls.h"
#include "settings/DefaultGroups.h"
#include "settings/ServerSettings.h"

namespace corvane {

class DocController final : private DocumentParts {
  public:
    DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                  ServerSettings& settings, MapDiscoveryOptions discovery = {});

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
    // Open, Save, Save As, New, the requests to open a file and the save prompt.
    DocumentCommands& documents() { return documents_; }

    // The password warning after a load lives in MainController; the application sets it.
    std::function<void()> passwordCheck;

  private:
    // What the document commands need of the other parts.
    void setBanList(std::vector<std::string> entries) override;
    void setRotation(std::vector<std::string> maps) override;
    std::vector<std::string> banList() const override;
    std::vector<std::string> rotation() const override;
    void refreshSelectedTableTitle() override;
    void setDefaultRotation() override;
    void runAllDefaultGroups() override;
    void applySwitchRules() override;
    void enableOnlineServerItems() override;
    void getMapsFromDisk() override;
    void checkRconPass() override;

    Controls& controls_;
    MapsEditor maps_;
    BanListEditor banList_;
    DefaultGroups defaults_;
    DocumentCommands documents_;
};

}  // namespace corvane
