// The typed view of the 52 settings over the controls that show them: every read goes to
// the value the window shows at that moment.
#pragma once

#include <string>
#include <string_view>

#include "model/Controls.h"
#include "settings/SettingsTable.h"

namespace corvane {

class ServerSettings {
  public:
    explicit ServerSettings(Controls& controls) : controls_(controls) {}

    // The setting as a document stores it: a field's text, "1"/"0" for a flag, the
    // position "%d" for the index. Lists have no text form here.
    std::string text(const SettingDescriptor& setting) const;
    std::string text(SettingKey key) const { return text(key.descriptor()); }

    // The setting's integer: a number's slider position where it has one, otherwise the
    // integer value of its text; 1 or 0 for a flag; the position for the index.
    int integer(const SettingDescriptor& setting) const;
    int integer(SettingKey key) const { return integer(key.descriptor()); }

    bool flag(SettingKey key) const { return integer(key) == 1; }

    // Writes a setting as a document or a default gives it: a field's text (and its
    // slider, set to the text's integer value), a flag on when the text is exactly "1",
    // the index from the text's integer value.
    void setFromText(const SettingDescriptor& setting, std::string_view value);

    // Every setting but the lists to its default, as a new document starts.
    void applyDefaults();

    Controls& controls() const { return controls_; }

  private:
    Controls& controls_;
};

}  // namespace corvane
