/*
 * Run-time access to the constant table, as a span or by key, plus the one default text that has
 * to be composed at run time.
 */
#include "settings/SettingsTable.h"

#include "common/BuildConfig.h"
#include "common/WebAddresses.h"

namespace corvane {

std::span<const SettingDescriptor> settingsTable() {
    return settingDescriptors;
}

const SettingDescriptor* findSetting(std::string_view key) {
    // The match is exact and case-sensitive; the pointer refers to the static table and stays
    // valid.
    for (const auto& setting : settingDescriptors) {
        if (setting.key == key) return &setting;
    }
    return nullptr;
}

std::string defaultServerMessage() {
    return "Welcome to Mac OSX Power server.\n"
           "No spawn- or typekilling!\n"
           "The admin is always right!\n"
           "Please get our maps from " +
           hostOf(build::siteAddress) + ".\n";
}

std::string defaultText(const SettingDescriptor& setting) {
    // The table holds an empty text for this key.
    if (setting.key == "servMessText") return defaultServerMessage();
    return std::string(setting.defaultText);
}

}  // namespace corvane
