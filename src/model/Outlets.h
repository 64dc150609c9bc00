// The names of the controls (outlets) through which every operation reads and writes
// the program's state. Each is a constant, so a misspelt name does not compile; the
// desktop front end gives each widget its outlet's name as object name. Every name is
// written once, in the lists below, which make both the constants and allOutlets().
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

// clang-format off
// Controls of the windows.
#define CORVANE_WIDGET_OUTLETS(X) \
    X(serverName)                   \
    X(serverNameLabel)              \
    X(serverLocation)               \
    X(serverHours)                  \
    X(adminName)                    \
    X(adminEmail)                   \
    X(servMessTime)                 \
    X(servMessWait)                 \
    X(servMessText)                 \
    X(enableServMess)               \
    X(leadMessEnabled)              \
    X(maxPingLabel)                 \
    X(setMaxPing)                   \
    X(maxPlayersLabel)              \
    X(setMaxPlayers)                \
    X(maxReconnectLabel)            \
    X(setMaxReconnect)              \
    X(minPingLabel)                 \
    X(setMinPing)                   \
    X(netPortLabel)                 \
    X(setNetPort)                   \
    X(setGameSpy)                   \
    X(showInCorvaneServerList)      \
    X(setRconPass)                  \
    X(isOnlineServer)               \
    X(onlineServer1)                \
    X(onlineServer2)                \
    X(onlineServer3)                \
    X(joinTimeLabel)                \
    X(setJoinTime)                  \
    X(respwanTimeLabel)             \
    X(setRespawnTime)               \
    X(spectateTimeLabel)            \
    X(setSpectateTime)              \
    X(kickTimeLabel)                \
    X(setKickTime)                  \
    X(muteMessagesLabel)            \
    X(setMuteMessages)              \
    X(unmuteTimeLabel)              \
    X(setUnmuteTime)                \
    X(setDiffMapVersion)            \
    X(enableAutoKick)               \
    X(bannedList)                   \
    X(addIPButton)                  \
    X(removeIPButton)               \
    X(ipAddress1)                   \
    X(ipAddress2)                   \
    X(ipAddress3)                   \
    X(ipAddress4)                   \
    X(restartOnCrash)               \
    X(restartLimit)                 \
    X(restartWindow)                \
    X(restartTimes)                 \
    X(fragLimitLabel)               \
    X(setFragLimit)                 \
    X(timeLimitLabel)               \
    X(setTimeLimit)                 \
    X(roundLimitLabel)              \
    X(setRoundLimit)                \
    X(captureLimitLabel)            \
    X(setCaptureLimit)              \
    X(gravityLabel)                 \
    X(botsLabel)                    \
    X(setAllowVoting)               \
    X(setForceBalance)              \
    X(setFriendlyFire)              \
    X(setSpectateOwn)               \
    X(setAllowCheating)             \
    X(teamKillWarn)                 \
    X(teamKillKick)                 \
    X(dropHealthPack)               \
    X(enableRealism)                \
    X(gameType)                     \
    X(availableMaps)                \
    X(selectedMaps)                 \
    X(addButton)                    \
    X(removeButton)                 \
    X(upButton)                     \
    X(downButton)                   \
    X(defaultButton)                \
    X(refreshButton)                \
    X(setNetworkDefaultsButton)     \
    X(setServerDefaultsButton)      \
    X(setGameDefaultsButton)        \
    X(gameFolder)                   \
    X(gameFolderText)               \
    X(statusMessage)                \
    X(spinner)                      \
    X(launchButton)                 \
    X(browseButton)                 \
    X(manServerName)                \
    X(manServerStatus)              \
    X(manSpinner)                   \
    X(manCurrentMap)                \
    X(noOfPlayers)                  \
    X(manRestartCount)              \
    X(playerTable)                  \
    X(mapSelector)                  \
    X(mapSelectorButton)            \
    X(manSetBotsLabel)              \
    X(manQuitButton)                \
    X(currentServMess)              \
    X(theText)                      \
    X(rconCommandText)              \
    X(autoUpdateCheck)              \
    X(serverStopTimeout)            \
    X(serverStopTimeoutNote)        \
    X(consoleLogDays)               \
    X(consoleLogDaysNote)           \
    X(consoleLogMegabytes)          \
    X(consoleLogMegabytesNote)      \
    X(appTitle)                     \
    X(versionString)                \
    X(disclaimString)

// Menu items, shared by the menu bars of both windows.
#define CORVANE_MENU_ITEM_OUTLETS(X) \
    X(launchMenuItem)          \
    X(stopMenuItem)            \
    X(fileNewMenuItem)         \
    X(fileOpenMenuItem)        \
    X(fileRecentMenuItem)      \
    X(saveMenuItem)            \
    X(saveAsMenuItem)          \
    X(mapMenuItem)             \
    X(talkMenuItem)            \
    X(kickMenuItem)            \
    X(banMenuItem)             \
    X(quitMenuItem)            \
    X(restartMenuItem)         \
    X(cancelRestartMenuItem)   \
    X(prefsMenuItem)           \
    X(checkUpdateMenuItem)     \
    X(openLogFolderMenuItem)   \
    X(attachMenuItem)          \
    X(detachMenuItem)          \
    X(reconnectMenuItem)

// Windows and panels.
#define CORVANE_WINDOW_OUTLETS(X) \
    X(mainWindow)           \
    X(managementWindow)     \
    X(prefsPanel)           \
    X(aboutBox)

// Model values without a widget of their own (representedFile: the path of the
// document the main window represents, empty for a new document).
#define CORVANE_DERIVED_OUTLETS(X) \
    X(mapRotation)          \
    X(availableMapList)     \
    X(bannedListString)     \
    X(serverEdited)         \
    X(representedFile)
// clang-format on

namespace outlet {

#define CORVANE_DECLARE_OUTLET(name) inline constexpr Outlet name = #name;
CORVANE_WIDGET_OUTLETS(CORVANE_DECLARE_OUTLET)
CORVANE_MENU_ITEM_OUTLETS(CORVANE_DECLARE_OUTLET)
CORVANE_WINDOW_OUTLETS(CORVANE_DECLARE_OUTLET)
CORVANE_DERIVED_OUTLETS(CORVANE_DECLARE_OUTLET)
#undef CORVANE_DECLARE_OUTLET

// A second name of a control: the supervision side calls enableServMess so.
inline constexpr Outlet servMessEnabled = "servMessEnabled";

}  // namespace outlet
}  // namespace corvane
