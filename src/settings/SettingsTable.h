// The one table of the 52 settings of a server configuration: document key, kind,
// controls, default and default group. Document I/O, defaults, slider sync and change
// tracking are all driven by it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "common/BuildConfig.h"
#include "model/Outlets.h"

namespace corvane {

enum class SettingKind { text, number, flag, index, list };

// The default group that resets a setting; newDocument: only New resets it.
enum class DefaultGroup { general, network, server, game, newDocument };

struct SettingDescriptor {
    std::string_view key;  // document key
    SettingKind kind;
    Outlet outlet;                 // the field, check box, pop-up or table
    Outlet slider;                 // the slider of a number, empty when it has none
    std::string_view defaultText;  // see defaultText() for the ones built at run time
    DefaultGroup group;
    bool tracked;           // part of the change-tracking snapshot
    int sliderMinimum = 0;  // what the slider widget draws; the model keeps any value
    int sliderMaximum = 0;
    // A document without the key gets the default rather than keeping the current value:
    // the settings added after the first documents were written, whose current value
    // (a restart policy switched on) would otherwise carry over into an older document.
    bool defaultWhenMissing = false;
};

inline constexpr std::string_view placeholderAdminName = "Jane Doe";
inline constexpr std::string_view placeholderAdminEmail = "admin@example.com";

// Every setting, in the order in which Save collects them.
// clang-format off
inline constexpr std::array<SettingDescriptor, 52> settingDescriptors{{
    {"serverName", SettingKind::text, outlet::serverName, Outlet{}, "Mac OSX power server", DefaultGroup::general, true, 0, 0},
    {"serverLocation", SettingKind::text, outlet::serverLocation, Outlet{}, "Earth, Universe", DefaultGroup::general, true, 0, 0},
    {"serverHours", SettingKind::text, outlet::serverHours, Outlet{}, "weekdays 24 hours", DefaultGroup::general, true, 0, 0},
    {"adminName", SettingKind::text, outlet::adminName, Outlet{}, placeholderAdminName, DefaultGroup::general, true, 0, 0},
    {"adminEmail", SettingKind::text, outlet::adminEmail, Outlet{}, placeholderAdminEmail, DefaultGroup::general, true, 0, 0},
    {"servMessTime", SettingKind::number, outlet::servMessTime, Outlet{}, "4", DefaultGroup::general, true, 0, 0},
    {"servMessWait", SettingKind::number, outlet::servMessWait, Outlet{}, "8", DefaultGroup::general, true, 0, 0},
    {"servMessText", SettingKind::text, outlet::servMessText, Outlet{}, "", DefaultGroup::general, true, 0, 0},
    {"enableServMess", SettingKind::flag, outlet::enableServMess, Outlet{}, "1", DefaultGroup::general, false, 0, 0},
    {"leadMessEnabled", SettingKind::flag, outlet::leadMessEnabled, Outlet{}, "1", DefaultGroup::general, false, 0, 0},
    {"maxPingLabel", SettingKind::number, outlet::maxPingLabel, outlet::setMaxPing, "0", DefaultGroup::network, true, 0, 1000},
    {"maxPlayersLabel", SettingKind::number, outlet::maxPlayersLabel, outlet::setMaxPlayers, "8", DefaultGroup::network, true, 0, 64},
    {"maxReconnectLabel", SettingKind::number, outlet::maxReconnectLabel, outlet::setMaxReconnect, "8", DefaultGroup::network, true, 0, 64},
    {"minPingLabel", SettingKind::number, outlet::minPingLabel, outlet::setMinPing, "0", DefaultGroup::network, true, 0, 1000},
    {"netPortLabel", SettingKind::number, outlet::netPortLabel, outlet::setNetPort, "12203", DefaultGroup::network, true, 1024, 65535},
    {"setGameSpy", SettingKind::flag, outlet::setGameSpy, Outlet{}, "1", DefaultGroup::network, false, 0, 0},
    {"showInCorvaneServerList", SettingKind::flag, outlet::showInCorvaneServerList, Outlet{}, "1", DefaultGroup::network, false, 0, 0},
    {"setRconPass", SettingKind::text, outlet::setRconPass, Outlet{}, build::defaultRconPassword, DefaultGroup::network, true, 0, 0},
    {"isOnlineServer", SettingKind::flag, outlet::isOnlineServer, Outlet{}, "1", DefaultGroup::network, false, 0, 0},
    {"onlineServer1", SettingKind::text, outlet::onlineServer1, Outlet{}, "", DefaultGroup::network, true, 0, 0},
    {"onlineServer2", SettingKind::text, outlet::onlineServer2, Outlet{}, "", DefaultGroup::network, true, 0, 0},
    {"onlineServer3", SettingKind::text, outlet::onlineServer3, Outlet{}, "", DefaultGroup::network, true, 0, 0},
    {"joinTimeLabel", SettingKind::number, outlet::joinTimeLabel, outlet::setJoinTime, "0", DefaultGroup::server, true, 0, 300},
    {"respawnTimeLabel", SettingKind::number, outlet::respwanTimeLabel, outlet::setRespawnTime, "15", DefaultGroup::server, true, 0, 120},
    {"spectateTimeLabel", SettingKind::number, outlet::spectateTimeLabel, outlet::setSpectateTime, "300", DefaultGroup::server, true, 0, 3600},
    {"kickTimeLabel", SettingKind::number, outlet::kickTimeLabel, outlet::setKickTime, "300", DefaultGroup::server, true, 0, 3600},
    {"muteMessagesLabel", SettingKind::number, outlet::muteMessagesLabel, outlet::setMuteMessages, "4", DefaultGroup::server, true, 0, 50},
    {"unmuteTimeLabel", SettingKind::number, outlet::unmuteTimeLabel, outlet::setUnmuteTime, "10", DefaultGroup::server, true, 0, 300},
    {"setDiffMapVersion", SettingKind::flag, outlet::setDiffMapVersion, Outlet{}, "0", DefaultGroup::server, false, 0, 0},
    {"enableAutoKick", SettingKind::flag, outlet::enableAutoKick, Outlet{}, "1", DefaultGroup::server, false, 0, 0},
    {"banList", SettingKind::list, outlet::bannedList, Outlet{}, "", DefaultGroup::server, false, 0, 0},
    {"fragLimitLabel", SettingKind::number, outlet::fragLimitLabel, outlet::setFragLimit, "50", DefaultGroup::game, true, 0, 500},
    {"timeLimitLabel", SettingKind::number, outlet::timeLimitLabel, outlet::setTimeLimit, "15", DefaultGroup::game, true, 0, 180},
    {"roundLimitLabel", SettingKind::number, outlet::roundLimitLabel, outlet::setRoundLimit, "15", DefaultGroup::game, true, 0, 100},
    {"captureLimitLabel", SettingKind::number, outlet::captureLimitLabel, outlet::setCaptureLimit, "10", DefaultGroup::game, true, 0, 100},
    {"gravityLabel", SettingKind::number, outlet::gravityLabel, Outlet{}, "800", DefaultGroup::game, true, 0, 0},
    {"botsLabel", SettingKind::number, outlet::botsLabel, Outlet{}, "0", DefaultGroup::game, false, 0, 0},
    {"setAllowVoting", SettingKind::flag, outlet::setAllowVoting, Outlet{}, "1", DefaultGroup::game, false, 0, 0},
    {"setForceBalance", SettingKind::flag, outlet::setForceBalance, Outlet{}, "0", DefaultGroup::game, false, 0, 0},
    {"setFriendlyFire", SettingKind::flag, outlet::setFriendlyFire, Outlet{}, "0", DefaultGroup::game, false, 0, 0},
    {"setSpectateOwn", SettingKind::flag, outlet::setSpectateOwn, Outlet{}, "1", DefaultGroup::game, false, 0, 0},
    {"setAllowCheating", SettingKind::flag, outlet::setAllowCheating, Outlet{}, "0", DefaultGroup::game, false, 0, 0},
    {"teamKillWarn", SettingKind::number, outlet::teamKillWarn, Outlet{}, "1", DefaultGroup::game, true, 0, 0},
    {"teamKillKick", SettingKind::number, outlet::teamKillKick, Outlet{}, "2", DefaultGroup::game, true, 0, 0},
    {"dropHealthPack", SettingKind::flag, outlet::dropHealthPack, Outlet{}, "1", DefaultGroup::game, false, 0, 0},
    {"enableRealism", SettingKind::flag, outlet::enableRealism, Outlet{}, "1", DefaultGroup::game, false, 0, 0},
    {"selectedMaps", SettingKind::list, outlet::selectedMaps, Outlet{}, "", DefaultGroup::newDocument, false, 0, 0},
    {"gameType", SettingKind::index, outlet::gameType, Outlet{}, "0", DefaultGroup::newDocument, false, 0, 0},
    {"restartOnCrash", SettingKind::flag, outlet::restartOnCrash, Outlet{}, "0", DefaultGroup::server, false, 0, 0, true},
    {"restartLimit", SettingKind::number, outlet::restartLimit, Outlet{}, "5", DefaultGroup::server, true, 0, 0, true},
    {"restartWindow", SettingKind::number, outlet::restartWindow, Outlet{}, "10", DefaultGroup::server, true, 0, 0, true},
    {"restartTimes", SettingKind::text, outlet::restartTimes, Outlet{}, "", DefaultGroup::server, true, 0, 0, true},
}};
// clang-format on

std::span<const SettingDescriptor> settingsTable();

// A setting named in the code: a key outside the table does not compile, so a misspelt
// setting cannot reach a document or a configuration file.
class SettingKey {
  public:
    // NOLINTNEXTLINE(google-explicit-constructor): call sites name settings as literals.
    consteval SettingKey(const char* key) : descriptor_(&lookup(key)) {}
    const SettingDescriptor& descriptor() const { return *descriptor_; }

  private:
    static consteval const SettingDescriptor& lookup(std::string_view key) {
        for (const auto& setting : settingDescriptors) {
            if (setting.key == key) return setting;
        }
        throw "not a setting";  // reached only while compiling: the key is misspelt
    }
    const SettingDescriptor* descriptor_;
};

// The setting under a document key, or nullptr.
const SettingDescriptor* findSetting(std::string_view key);

// The default text of a setting: a number's decimal text, "1" or "0" for a flag, "0" for
// the index; empty for the lists.
std::string defaultText(const SettingDescriptor& setting);

// The text a new document's server messages start with.
std::string defaultServerMessage();

}  // namespace corvane
