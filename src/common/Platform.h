// Everything outside the core that the core needs of the desktop or the terminal. The Qt
// and headless front ends implement it; tests use FakePlatform.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Which alert of the program's table (common/Alerts.h) a request is: the front ends answer
// and draw alerts by their kind, never by their wording.
enum class AlertKind : std::uint8_t {
    // Documents
    configurationChanged,
    cannotOpenFile,
    damagedFile,
    olderVersionFile,
    saveFailed,
    recoveryCopyFound,
    // Settings and the ban list
    rconPasswordTooShort,
    addressCannotBeBanned,
    addressAlreadyBanned,
    // The game folder
    executableMissing,
    notExecutable,
    fixWorked,
    fixFailed,
    // Launch and the running server
    moreBotsThanPlayers,
    cannotLaunch,
    banConfirmation,
    playersConnected,
    consoleNotSaved,
    // Online services and links
    updateCheckFailed,
    noUpdates,
    updateFound,
    pageNotOpened,
    // The console log
    logFolderNotMade,
    folderNotOpened,
    // A run of another program
    attachFailed,
    // Missing from the table.
    unlisted,
};

// The two constructors are in common/Alerts.cpp, beside the table they read.
struct AlertRequest {
    AlertRequest() = default;
    // The table's alert of that kind, with its title and buttons; the "%@" of a title
    // stands for filledIn (a player's address).
    AlertRequest(AlertKind kind, std::string message, std::string_view filledIn = {});
    // An alert given by its wording, for the callers that still build it so: its kind is
    // the table's row with this title and these buttons, or unlisted.
    AlertRequest(std::string title, std::string message, std::vector<std::string> buttons);

    AlertKind kind = AlertKind::unlisted;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // one to three; the first is the default button
};

struct OpenPanelRequest {
    std::string startFolder;  // empty: wherever the panel starts by itself
    std::string fileType;     // extension without the dot; empty for any file
    // A second filter for the recovery copies of fileType (its extension and ".recovered").
    bool recoveryCopies = false;
    bool foldersOnly = false;
};

struct SavePanelRequest {
    std::string startFolder;
    std::string proposedName;
    std::string fileType;  // extension without the dot: "corvanebrk" or "txt"
    std::string title;     // empty: the panel's own
};

// The application icon: the icon image, and over it a badge image drawn into the
// rectangle given (origin at the lower left, y upward, in a 128 by 128 canvas).
struct BadgedIcon {
    std::string iconResource;
    std::string badgeResource;  // empty: no badge
    int badgeX = 0, badgeY = 0, badgeWidth = 0, badgeHeight = 0;
    int count = 0;  // the number the badge stands for, for desktops that draw their own
};

class Platform {
  public:
    virtual ~Platform() = default;

    virtual void beep() = 0;
    // Shows a modal alert and answers the index of the chosen button (0 is the default).
    virtual int runAlert(const AlertRequest& alert) = 0;
    virtual std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<std::string> runSavePanel(const SavePanelRequest& request) = 0;
    virtual void openUrl(const std::string& url) = 0;
    virtual void systemLog(const std::string& line) = 0;
    virtual void setApplicationIcon(const BadgedIcon& icon) = 0;
    virtual void bringToFront(std::string_view window) = 0;
    virtual void saveWindowFrame(std::string_view window, const std::string& name) = 0;
    virtual void restoreWindowFrame(std::string_view window, const std::string& name) = 0;
    // Runs fn on the main thread, after what is already queued there.
    virtual void postToMain(std::function<void()> fn) = 0;
};

}  // namespace corvane
