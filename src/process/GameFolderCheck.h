// The game-folder check: is the dedicated server executable in the chosen folder, with
// the mode it needs; and the folder chooser.
#pragma once

#include <functional>
#include <string>

#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "model/Controls.h"

namespace corvane {

enum class GameFolderState { ready, executableMissing, notExecutable };

inline constexpr std::string_view gameAppPathKey = "gameAppPath";
// The folder field's label while nothing is wrong with the folder, or nothing is known yet.
inline constexpr const char* gameFolderLabel = "Medal of Honor game folder:";

// What the file system says of folder + "/mohaab_server" (following a symbolic link):
// missing, or present with its mode exactly 0755 or not.
GameFolderState gameFolderState(const std::string& gameFolder);

class GameFolderCheck {
  public:
    GameFolderCheck(Controls& controls, Platform& platform, PreferenceStore& preferences);

    // Set by the application: map discovery, and emptying the available-map list with
    // its title refreshed (both from the maps side).
    std::function<void()> discoverMaps;
    std::function<void()> emptyAvailableMaps;

    // True only when the executable was found ready without a repair.
    bool checkCurrentGameFolder();
    void browseForGameFolder();

  private:
    void showReady();
    void showUnusable(const char* labelText, const char* status);
    void repair(const std::string& executable);

    Controls& controls_;
    Platform& platform_;
    PreferenceStore& preferences_;
};

}  // namespace corvane
