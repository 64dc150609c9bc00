#include "document/ChangeTracker.h"

namespace corvane {

ChangeTracker::ChangeTracker(const ServerSettings& settings) : settings_(settings) {
    for (const auto& setting : settingsTable()) {
        if (setting.tracked) snapshot_.push_back({&setting, {}, 0});
    }
}

void ChangeTracker::takeSnapshot() {
    for (auto& entry : snapshot_) {
        if (entry.setting->kind == SettingKind::text) {
            entry.text = settings_.text(*entry.setting);
        } else {
            entry.integer = settings_.integer(*entry.setting);
        }
    }
}

bool ChangeTracker::differsFromSnapshot() const {
    bool differs = false;
    for (const auto& entry : snapshot_) {
        if (entry.setting->kind == SettingKind::text) {
            differs |= settings_.text(*entry.setting) != entry.text;
        } else {
            differs |= settings_.integer(*entry.setting) != entry.integer;
        }
    }
    return differs;
}

}  // namespace corvane
