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
            entry.text = settings_.text(entry.setting->key);
        } else {
            entry.integer = settings_.integer(entry.setting->key);
        }
    }
}

bool ChangeTracker::differsFromSnapshot() const {
    bool differs = false;
    for (const auto& entry : snapshot_) {
        if (entry.setting->kind == SettingKind::text) {
            differs |= settings_.text(entry.setting->key) != entry.text;
        } else {
            differs |= settings_.integer(entry.setting->key) != entry.integer;
        }
    }
    return differs;
}

}  // namespace corvane
