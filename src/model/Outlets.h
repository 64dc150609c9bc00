// The names of the controls (outlets) through which every operation reads and writes
// the program's state. Each is a constant, so a misspelt name does not compile; the
// desktop front end gives each widget its outlet's name as object name.
#pragma once

#include <span>
#include <string_view>

namespace corvane {

using Outlet = std::string_view;

enum class OutletKind { widget, menuItem, window, derived };

struct OutletInfo {
    Outlet name;
    OutletKind kind;
};

// Every outlet, aliases excluded.
std::span<const OutletInfo> allOutlets();

// The outlet a name stands for: an alias gives its control, any other name itself.
Outlet canonicalOutlet(Outlet name);

namespace outlet {

// Controls of the windows
inline constexpr Outlet serverName = "serverName";
inline constexpr Outlet serverNameLabel = "serverNameLabel";
inline constexpr Outlet serverLocation = "serverLocation";
inline constexpr Outlet serverHours = "serverHours";
inline constexpr Outlet adminName = "adminName";
inline constexpr Outlet adminEmail = "adminEmail";
inline constexpr Outlet servMessTime = "servMessTime";
inline constexpr Outlet servMessWait = "servMessWait";
inline constexpr Outlet servMessText = "servMessText";
inline constexpr Outlet enableServMess = "enableServMess";
inline constexpr Outlet leadMessEnabled = "leadMessEnabled";
inline constexpr Outlet maxPingLabel = "maxPingLabel";
inline constexpr Outlet setMaxPing = "setMaxPing";
inline constexpr Outlet maxPlayersLabel = "maxPlayersLabel";
inline constexpr Outlet setMaxPlayers = "setMaxPlayers";
inline constexpr Outlet maxReconnectLabel = "maxReconnectLabel";
inline constexpr Outlet setMaxReconnect = "setMaxReconnect";
inline constexpr Outlet minPingLabel = "minPingLabel";
inline constexpr Outlet setMinPing = "setMinPing";
inline constexpr Outlet netPortLabel = "netPortLabel";
inline constexpr Outlet setNetPort = "setNetPort";
inline constexpr Outlet setGameSpy = "setGameSpy";
inline constexpr Outlet showInCorvaneServerList = "showInCorvaneServerList";
inline constexpr Outlet setRconPass = "setRconPass";
inline constexpr Outlet isOnlineServer = "isOnlineServer";
inline constexpr Outlet onlineServer1 = "onlineServer1";
inline constexpr Outlet onlineServer2 = "onlineServer2";
inline constexpr Outlet onlineServer3 = "onlineServer3";
inline constexpr Outlet joinTimeLabel = "joinTimeLabel";
inline constexpr Outlet setJoinTime = "setJoinTime";
inline constexpr Outlet respwanTimeLabel = "respwanTimeLabel";
inline constexpr Outlet setRespawnTime = "setRespawnTime";
inline constexpr Outlet spectateTimeLabel = "spectateTimeLabel";
inline constexpr Outlet setSpectateTime = "setSpectateTime";
inline constexpr Outlet kickTimeLabel = "kickTimeLabel";
inline constexpr Outlet setKickTime = "setKickTime";
inline constexpr Outlet muteMessagesLabel = "muteMessagesLabel";
inline constexpr Outlet setMuteMessages = "setMuteMessages";
inline constexpr Outlet unmuteTimeLabel = "unmuteTimeLabel";
inline constexpr Outlet setUnmuteTime = "setUnmuteTime";
inline constexpr Outlet setDiffMapVersion = "setDiffMapVersion";
inline constexpr Outlet enableAutoKick = "enableAutoKick";
inline constexpr Outlet bannedList = "bannedList";
inline constexpr Outlet addIPButton = "addIPButton";
inline constexpr Outlet removeIPButton = "removeIPButton";
inline constexpr Outlet ipAddress1 = "ipAddress1";
inline constexpr Outlet ipAddress2 = "ipAddress2";
inline constexpr Outlet ipAddress3 = "ipAddress3";
inline constexpr Outlet ipAddress4 = "ipAddress4";
inline constexpr Outlet fragLimitLabel = "fragLimitLabel";
inline constexpr Outlet setFragLimit = "setFragLimit";
inline constexpr Outlet timeLimitLabel = "timeLimitLabel";
inline constexpr Outlet setTimeLimit = "setTimeLimit";
inline constexpr Outlet roundLimitLabel = "roundLimitLabel";
inline constexpr Outlet setRoundLimit = "setRoundLimit";
inline constexpr Outlet captureLimitLabel = "captureLimitLabel";
inline constexpr Outlet setCaptureLimit = "setCaptureLimit";
inline constexpr Outlet gravityLabel = "gravityLabel";
inline constexpr Outlet botsLabel = "botsLabel";
inline constexpr Outlet setAllowVoting = "setAllowVoting";
inline constexpr Outlet setForceBalance = "setForceBalance";
inline constexpr Outlet setFriendlyFire = "setFriendlyFire";
inline constexpr Outlet setSpectateOwn = "setSpectateOwn";
inline constexpr Outlet setAllowCheating = "setAllowCheating";
inline constexpr Outlet teamKillWarn = "teamKillWarn";
inline constexpr Outlet teamKillKick = "teamKillKick";
inline constexpr Outlet dropHealthPack = "dropHealthPack";
inline constexpr Outlet enableRealism = "enableRealism";
inline constexpr Outlet gameType = "gameType";
inline constexpr Outlet availableMaps = "availableMaps";
inline constexpr Outlet selectedMaps = "selectedMaps";
inline constexpr Outlet addButton = "addButton";
inline constexpr Outlet removeButton = "removeButton";
inline constexpr Outlet upButton = "upButton";
inline constexpr Outlet downButton = "downButton";
inline constexpr Outlet defaultButton = "defaultButton";
inline constexpr Outlet refreshButton = "refreshButton";
inline constexpr Outlet setNetworkDefaultsButton = "setNetworkDefaultsButton";
inline constexpr Outlet setServerDefaultsButton = "setServerDefaultsButton";
inline constexpr Outlet setGameDefaultsButton = "setGameDefaultsButton";
inline constexpr Outlet gameFolder = "gameFolder";
inline constexpr Outlet gameFolderText = "gameFolderText";
inline constexpr Outlet statusMessage = "statusMessage";
inline constexpr Outlet spinner = "spinner";
inline constexpr Outlet launchButton = "launchButton";
inline constexpr Outlet browseButton = "browseButton";
inline constexpr Outlet manServerName = "manServerName";
inline constexpr Outlet manServerStatus = "manServerStatus";
inline constexpr Outlet manSpinner = "manSpinner";
inline constexpr Outlet manCurrentMap = "manCurrentMap";
inline constexpr Outlet noOfPlayers = "noOfPlayers";
inline constexpr Outlet playerTable = "playerTable";
inline constexpr Outlet mapSelector = "mapSelector";
inline constexpr Outlet mapSelectorButton = "mapSelectorButton";
inline constexpr Outlet manSetBotsLabel = "manSetBotsLabel";
inline constexpr Outlet manQuitButton = "manQuitButton";
inline constexpr Outlet currentServMess = "currentServMess";
inline constexpr Outlet theText = "theText";
inline constexpr Outlet rconCommandText = "rconCommandText";
inline constexpr Outlet autoUpdateCheck = "autoUpdateCheck";
inline constexpr Outlet appTitle = "appTitle";
inline constexpr Outlet versionString = "versionString";
inline constexpr Outlet disclaimString = "disclaimString";

// Menu items, shared by the menu bars of both windows
inline constexpr Outlet launchMenuItem = "launchMenuItem";
inline constexpr Outlet stopMenuItem = "stopMenuItem";
inline constexpr Outlet fileNewMenuItem = "fileNewMenuItem";
inline constexpr Outlet fileOpenMenuItem = "fileOpenMenuItem";
inline constexpr Outlet fileRecentMenuItem = "fileRecentMenuItem";
inline constexpr Outlet mapMenuItem = "mapMenuItem";
inline constexpr Outlet talkMenuItem = "talkMenuItem";
inline constexpr Outlet kickMenuItem = "kickMenuItem";
inline constexpr Outlet banMenuItem = "banMenuItem";
inline constexpr Outlet quitMenuItem = "quitMenuItem";
inline constexpr Outlet prefsMenuItem = "prefsMenuItem";
inline constexpr Outlet checkUpdateMenuItem = "checkUpdateMenuItem";

// Windows and panels
inline constexpr Outlet mainWindow = "mainWindow";
inline constexpr Outlet managementWindow = "managementWindow";
inline constexpr Outlet prefsPanel = "prefsPanel";
inline constexpr Outlet aboutBox = "aboutBox";

// Model values without a widget of their own
inline constexpr Outlet mapRotation = "mapRotation";
inline constexpr Outlet availableMapList = "availableMapList";
inline constexpr Outlet bannedListString = "bannedListString";
inline constexpr Outlet serverEdited = "serverEdited";
// The path of the document the main window represents; empty for a new document.
inline constexpr Outlet representedFile = "representedFile";

// A second name of a control: the supervision side calls enableServMess so.
inline constexpr Outlet servMessEnabled = "servMessEnabled";

}  // namespace outlet
}  // namespace corvane
