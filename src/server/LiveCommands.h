// The console lines and texts of the administrator's live actions on a running server:
// kick, ban, map change, bots and quit. Every chat line is built through chatLine().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/PlayerRow.h"

namespace corvane {

inline constexpr const char* kKickedMarker = "------- KICKED!";

// "clientkick " and the integer value of the row's num text.
std::string kickCommand(std::string_view num);

struct KickPlan {
    std::string statusText;    // blue status line
    std::string announcement;  // sent first
    std::string command;       // sent second
};
KickPlan manualKick(const PlayerRow& row);

struct BanPlan {
    std::string alertTitle;
    std::string alertMessage;         // buttons "OK" (default) and "Cancel"
    std::string announcement;         // sent once the administrator chose "OK"
    std::string statusText;           // blue status line
    std::string newBannedListString;  // the list with the address appended
};
// Nothing for a row whose address is "IP Error".
std::optional<BanPlan> planBan(const PlayerRow& row, std::string_view bannedListString);

// The ban list string with one more address: one space between, none in front of the first.
std::string appendedBanList(std::string_view bannedListString, std::string_view address);

struct LiveCommand {
    std::string statusText;
    std::string announcement;
    std::string command;
};
// mapTitle is the selected item of the map pop-up, sent unquoted.
LiveCommand mapChange(std::string_view mapTitle);
// botsText is the management window's bots field, sent as it stands.
LiveCommand botsChange(std::string_view botsText);

struct QuitPlan {
    std::string statusText;
    std::string announcement;
};
QuitPlan quitNotice();

inline constexpr const char* kQuitAlertTitle = "There are players connected";
inline constexpr const char* kQuitAlertMessage = "Are you sure you want to kill the server?";
inline constexpr const char* kQuitAlertDefaultButton = "Cancel";
inline constexpr const char* kQuitAlertAlternateButton = "OK";

}  // namespace corvane
