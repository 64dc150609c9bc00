/*
 * Translates between the text or integer form of a setting and the controls that hold it, choosing
 * by the setting's kind. No value is cached here, so a read after a write goes back to the
 * controls. A number with a slider lives in two controls: text() reads the field, integer() reads
 * the slider, and setFromText() writes both. Defaults go through setFromText() too.
 */
#include "settings/ServerSettings.h"

#include "common/IntegerValue.h"

namespace corvane {

std::string ServerSettings::text(const SettingDescriptor& s) const {
    switch (s.kind) {
        case SettingKind::text:
        case SettingKind::number:
            return controls_.text(s.outlet);
        case SettingKind::flag:
            // An integer other than 1 is stored as "0".
            return controls_.integer(s.outlet) == 1 ? "1" : "0";
        case SettingKind::index:
            return std::to_string(controls_.integer(s.outlet));
        case SettingKind::list:
            return {};
    }
    return {};
}

int ServerSettings::integer(const SettingDescriptor& s) const {
    switch (s.kind) {
        case SettingKind::number:
            // maxPlayersLabel is read from its slider, while servMessTime has none and its field
            // text is converted.
            return s.slider.empty() ? integerValue(controls_.text(s.outlet))
                                    : controls_.integer(s.slider);
        case SettingKind::flag:
        case SettingKind::index:
            return controls_.integer(s.outlet);
        case SettingKind::text:
            return integerValue(controls_.text(s.outlet));
        case SettingKind::list:
            return 0;
    }
    return 0;
}

void ServerSettings::setFromText(const SettingDescriptor& s, std::string_view value) {
    switch (s.kind) {
        case SettingKind::text:
            controls_.setText(s.outlet, std::string(value));
            break;
        case SettingKind::number:
            controls_.setText(s.outlet, std::string(value));
            // Without this, integer() would keep returning the old slider position after a load.
            if (!s.slider.empty()) controls_.setInteger(s.slider, integerValue(value));
            break;
        case SettingKind::flag:
            // "true" or "01" switches the flag off.
            controls_.setInteger(s.outlet, value == "1" ? 1 : 0);
            break;
        case SettingKind::index:
            controls_.setInteger(s.outlet, integerValue(value));
            break;
        case SettingKind::list:
            break;
    }
}

void ServerSettings::applyDefaults() {
    for (const auto& s : settingsTable()) {
        if (s.kind != SettingKind::list) setFromText(s, defaultText(s));
    }
    // The label is not in the table, so it is copied after the loop, once serverName holds its
    // default.
    controls_.setText(outlet::serverNameLabel, controls_.text(outlet::serverName));
}

}  // namespace corvane
