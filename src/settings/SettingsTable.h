// The one table of the 48 settings of a server configuration: document key, kind,
// controls, default and default group. Document I/O, defaults, slider sync and change
// tracking are all driven by it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/Outlets.h"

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
};

// Every setting, in the order in which Save collects them.
std::span<const SettingDescriptor> settingsTable();

// The setting under a document key, or nullptr.
const SettingDescriptor* findSetting(std::string_view key);

// The default text of a setting: a number's decimal text, "1" or "0" for a flag, "0" for
// the index; empty for the lists.
std::string defaultText(const SettingDescriptor& setting);

// The placeholders a new document starts with.
std::string defaultServerMessage();
inline constexpr std::string_view placeholderAdminName = "Jane Doe";
inline constexpr std::string_view placeholderAdminEmail = "admin@example.com";

}  // namespace corvane
