/*
 * Checks the table that describes the settings, then the class that reads and writes them through
 * a Controls model. The table tests need no controls. The others each build their own Controls and
 * hand it to a ServerSettings, so what goes in on one side can be read back on the other. Settings
 * are looked up by key and controls by outlet, and the two spellings may differ.
 */
#include "settings/SettingsTable.h"

#include <gtest/gtest.h>

#include <set>

#include "common/BuildConfig.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane {
namespace {

// The forty-eight settings of a configuration and the thirty snapshot fields, and the four
// restart settings (three of them compared by the snapshot, the switch marked by its box).
TEST(SettingsTable, HoldsTheKeysAndTheSnapshotFields) {
    std::set<std::string_view> keys;
    int tracked = 0, sliders = 0;
    for (const auto& s : settingsTable()) {
        EXPECT_TRUE(keys.insert(s.key).second) << s.key;
        tracked += s.tracked;
        sliders += !s.slider.empty();
        if (!s.slider.empty()) {
            EXPECT_LT(s.sliderMinimum, s.sliderMaximum) << s.key;
        }
    }
    // Counts distinct keys, so a key entered twice lowers this total as well as failing the insert
    // above.
    EXPECT_EQ(keys.size(), 48u + 4u);
    EXPECT_EQ(tracked, 30 + 3);
    EXPECT_EQ(sliders, 15);
}

TEST(SettingsTable, TheRespawnKeyUsesTheOutletAsItIsSpelt) {
    const auto* s = findSetting("respawnTimeLabel");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->outlet, "respwanTimeLabel");
    EXPECT_EQ(s->slider, "setRespawnTime");
    // The lookup goes by key alone; an outlet's spelling finds nothing.
    EXPECT_EQ(findSetting("respwanTimeLabel"), nullptr);
}

TEST(ServerSettings, DefaultsAreThoseOfANewDocument) {
    Controls controls;
    ServerSettings settings(controls);
    settings.applyDefaults();
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    EXPECT_EQ(controls.text(outlet::serverNameLabel), "Mac OSX power server");
    EXPECT_EQ(controls.text(outlet::netPortLabel), "12203");
    EXPECT_EQ(controls.integer(outlet::setNetPort), 12203);
    EXPECT_EQ(controls.text(outlet::spectateTimeLabel), "300");
    EXPECT_EQ(controls.text(outlet::setRconPass), build::defaultRconPassword);
    EXPECT_EQ(controls.integer(outlet::setGameSpy), 1);
    EXPECT_EQ(controls.integer(outlet::setDiffMapVersion), 0);
    EXPECT_EQ(controls.text(outlet::botsLabel), "0");
    const std::string message = controls.text(outlet::servMessText);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(message.rfind("Welcome to Mac OSX Power server.\nNo spawn- or typekilling!\n"
                            "The admin is always right!\nPlease get our maps from ",
                            0),
              0u);
    EXPECT_EQ(message.substr(message.size() - 2), ".\n");
    EXPECT_EQ(settings.text("enableServMess"), "1");
    EXPECT_EQ(settings.integer("netPortLabel"), 12203);
}

TEST(ServerSettings, IntegersComeFromSlidersWhereThereAreSliders) {
    Controls controls;
    ServerSettings settings(controls);
    // Label and slider disagree on purpose: integer() has to give the slider's 12, while text()
    // still gives the label as typed.
    controls.setText(outlet::maxPlayersLabel, "25abc");
    controls.setInteger(outlet::setMaxPlayers, 12);
    // This value is read from its text: the leading digits of "650x" give 650.
    controls.setText(outlet::gravityLabel, "650x");
    EXPECT_EQ(settings.integer("maxPlayersLabel"), 12);
    EXPECT_EQ(settings.text("maxPlayersLabel"), "25abc");
    EXPECT_EQ(settings.integer("gravityLabel"), 650);
}

TEST(ServerSettings, OnlyTheTextOneSwitchesAFlagOn) {
    Controls controls;
    ServerSettings settings(controls);
    const auto& flag = *findSetting("setFriendlyFire");
    for (const char* off : {"0", "2", "yes", "", " 1", "1 "}) {
        // Switched on before each try, so that the flag is seen to go off and was not merely off
        // already.
        settings.setFromText(flag, "1");
        settings.setFromText(flag, off);
        EXPECT_FALSE(settings.flag("setFriendlyFire")) << '"' << off << '"';
    }
    settings.setFromText(flag, "1");
    EXPECT_TRUE(settings.flag("setFriendlyFire"));
}

}  // namespace
}  // namespace corvane
