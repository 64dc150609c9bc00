/*
 * Judges a game folder by its server executable and moves the window's controls to match.
 * checkCurrentGameFolder reads the folder from its text field, gets one of three states from
 * gameFolderState, and shows the ready or the unusable set of controls. A wrong mode can lead on
 * to repair, which shows the ready set itself when it works. browseForGameFolder stores a new
 * choice and then runs the same check. The map list follows only if the two callbacks were set
 * beforehand.
 */
#include "process/GameFolderCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/WebAddresses.h"
#include "process/ServerConfig.h"

namespace corvane {

namespace {

// Both the mode gameFolderState compares with and the one repair sets, so a successful repair also
// satisfies the next check.
constexpr mode_t requiredMode = 0755;

std::string executableIn(const std::string& folder) {
    return folder + "/" + std::string(serverExecutableName);
}

void setMapControls(Controls& controls, bool enabled) {
    for (const Outlet o :
         {outlet::addButton, outlet::downButton, outlet::gameType, outlet::removeButton,
          outlet::upButton, outlet::refreshButton, outlet::defaultButton}) {
        controls.setEnabled(o, enabled);
    }
}

void setLaunchControls(Controls& controls, bool enabled) {
    controls.setEnabled(outlet::launchButton, enabled);
    controls.setEnabled(outlet::launchMenuItem, enabled);
}

}  // namespace

GameFolderState gameFolderState(const std::string& gameFolder) {
    struct stat st {};
    // Any failure of stat counts as missing, so a folder that cannot be searched gives the same
    // answer as an absent file.
    if (stat(executableIn(gameFolder).c_str(), &st) != 0) return GameFolderState::executableMissing;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits. A regular file's
    // 0100755 becomes 0755 and is ready; 0775 and 04755 are notExecutable.
    return (st.st_mode & 07777) == requiredMode ? GameFolderState::ready
                                                : GameFolderState::notExecutable;
}

GameFolderCheck::GameFolderCheck(Controls& controls, Platform& platform,
                                 PreferenceStore& preferences)
    : controls_(controls), platform_(platform), preferences_(preferences) {}

void GameFolderCheck::showReady() {
    controls_.setTextAndColour(outlet::gameFolderText, gameFolderLabel, TextColour::black);
    setLaunchControls(controls_, true);
    controls_.setTextAndColour(outlet::statusMessage, "The server is ready for launch.",
                               TextColour::black);
    setMapControls(controls_, true);
    // Calling an empty std::function throws, hence the test.
    if (discoverMaps) discoverMaps();
}

void GameFolderCheck::showUnusable(const char* labelText, const char* status) {
    controls_.setTextAndColour(outlet::gameFolderText, labelText, TextColour::red);
    setLaunchControls(controls_, false);
    controls_.setTextAndColour(outlet::statusMessage, status, TextColour::red);
    setMapControls(controls_, false);
    if (emptyAvailableMaps) emptyAvailableMaps();
}

bool GameFolderCheck::checkCurrentGameFolder() {
    // A copy, so that repair acts on the folder that was checked, whatever the field holds once
    // the alert closes.
    const std::string folder = controls_.text(outlet::gameFolder);
    switch (gameFolderState(folder)) {
        case GameFolderState::executableMissing: {
            showUnusable("mohaab_server is not here:", "No valid game folder in preferences.");
            platform_.beep();
            const int choice = platform_.runAlert(
                {AlertKind::executableMissing,
                 "The dedicated server executable \"mohaab_server\" is not in the selected game "
                 "folder."});
            // What an answer means depends on the alert: 0 opens the help page here, but starts
            // the repair in the notExecutable case, where 2 opens the help.
            if (choice == 0) platform_.openUrl(helpPageUrl(HelpTopic::mohExec));
            return false;
        }
        case GameFolderState::notExecutable: {
            platform_.beep();
            showUnusable(gameFolderLabel, "No valid executable in game folder.");
            const int choice = platform_.runAlert(
                {AlertKind::notExecutable, "Would you like Corvane to try and fix this?"});
            if (choice == 0) repair(executableIn(folder));
            if (choice == 2) platform_.openUrl(helpPageUrl(HelpTopic::mohExec));
            // False even after a repair that worked: the controls then show ready, but the caller
            // has to check again to get true.
            return false;
        }
        case GameFolderState::ready:
            showReady();
            return true;
    }
    return false;
}

void GameFolderCheck::repair(const std::string& executable) {
    const bool changed = chmod(executable.c_str(), requiredMode) == 0;
    // A successful chmod does not prove the file can be run, for instance on a volume mounted
    // noexec, so access asks the system as well.
    if (changed && access(executable.c_str(), X_OK) == 0) {
        platform_.beep();
        platform_.runAlert({AlertKind::fixWorked, "Your mohaab_server is now executable."});
        showReady();
        return;
    }
    platform_.beep();
    const int choice =
        platform_.runAlert({AlertKind::fixFailed, "Please consult our online help."});
    if (choice == 0) platform_.openUrl(helpPageUrl(HelpTopic::noStart));
}

void GameFolderCheck::browseForGameFolder() {
    const std::string previous = controls_.text(outlet::gameFolder);
    OpenPanelRequest request;
    request.startFolder = previous;
    request.foldersOnly = true;
    if (const auto chosen = platform_.runOpenPanel(request)) {
        controls_.setText(outlet::gameFolder, *chosen);
        // Saved before the check runs, so a folder that turns out unusable is remembered too.
        preferences_.set(gameAppPathKey, *chosen);
    } else {
        controls_.setText(outlet::gameFolder, previous);
    }
    // Runs after a cancelled panel as well, so the alerts for an unusable folder can appear again.
    checkCurrentGameFolder();
}

}  // namespace corvane
