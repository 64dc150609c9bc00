/*
 * Remembers the values of the settings marked as tracked and compares the live ones with them on
 * request. The constructor fixes which settings are watched; takeSnapshot only refreshes their
 * values.
 */
#include "document/ChangeTracker.h"

#include "common/IntegerValue.h"
#include "settings/SettingsTable.h"

namespace corvane {

ChangeTracker::ChangeTracker(const ServerSettings& settings) : settings_(settings) {
    for (const auto& setting : settingsTable()) {
        // The entry points at the table's row instead of copying it, so the rows must outlive the
        // tracker.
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

bool ChangeTracker::differsFromSnapshot(bool pendingEntries) const {
    bool differs = false;
    for (const auto& entry : snapshot_) {
        const SettingDescriptor& s = *entry.setting;
        if (s.kind == SettingKind::text) {
            differs |= settings_.text(s) != entry.text;
        } else if (pendingEntries && !s.slider.empty()) {
            // As the field's action will: an empty field gets its default.
            const std::string field = settings_.text(s);
            // With the slider and snapshot at 20 and "30" just typed, this compares 30 and reports
            // a difference, where the branch below still sees 20.
            differs |= integerValue(field.empty() ? defaultText(s) : field) != entry.integer;
        } else {
            differs |= settings_.integer(s) != entry.integer;
        }
    }
    return differs;
}

}  // namespace corvane
