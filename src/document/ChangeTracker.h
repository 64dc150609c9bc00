// The snapshot of the tracked settings (texts and numbers) taken when the document is in
// a saved or fresh state, and the comparison of the controls against it.
#pragma once

#include <string>
#include <vector>

#include "settings/ServerSettings.h"

namespace corvane {

class ChangeTracker {
  public:
    // The snapshot starts with empty texts and zeros, as before the first one is taken.
    explicit ChangeTracker(const ServerSettings& settings);

    void takeSnapshot();
    // Whether any tracked setting differs from its snapshot value. A number compares its
    // integer (the slider where it has one), so "25abc" equals a snapshot of 25. With
    // pendingEntries, a number with a slider compares what its field will give the slider
    // once the entry ends, so an entry still being typed counts too.
    bool differsFromSnapshot(bool pendingEntries = false) const;

  private:
    struct Entry {
        const SettingDescriptor* setting;
        std::string text;  // for text settings
        int integer = 0;   // for numbers
    };

    const ServerSettings& settings_;
    std::vector<Entry> snapshot_;
};

}  // namespace corvane
