// The document side of the program: the current configuration document, its maps and ban
// list, the change tracking and the game-folder check. The operations live in small parts
// (maps/, banlist/, document/, server/); this class holds them together.
#pragma once

#include "app/Controls.h"
#include "app/Platform.h"
#include "app/PreferenceStore.h"
#include "document/DocumentCommands.h"
#include "settings/ServerSettings.h"

namespace corvane {

class DocController {
  public:
    DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                  ServerSettings& settings);

    // The unsaved-changes flag, kept in the model so the window can show it.
    bool serverEdited() const { return controls_.integer(outlet::serverEdited) != 0; }
    void setServerEdited(bool edited) {
        controls_.setInteger(outlet::serverEdited, edited ? 1 : 0);
    }
    // Action of the controls whose changes the snapshot does not see.
    void documentEdited() { setServerEdited(true); }

    // Open, Save, Save As, New, the requests to open a file and the save prompt.
    DocumentCommands& documents() { return documents_; }

  private:
    Controls& controls_;
    Platform& platform_;
    PreferenceStore& preferences_;
    ServerSettings& settings_;
    DocumentCommands documents_;
};

}  // namespace corvane
