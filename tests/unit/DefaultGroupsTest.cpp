/*
 * Checks what restoring a group of default settings does to the controls, the ban list and the
 * document's edited flag, and how the switches enable the controls that depend on them. The
 * fixture holds one set of controls shared by the settings and the document controller, so a test
 * changes controls or settings, calls a `DefaultGroups` method and reads the result back from the
 * controls. A switch has to be set before its rule is called, since the rule reads it. Tests clear
 * the edited flag after their preparation where the preparation may have set it, so the final
 * check concerns the call under test alone.
 */
#include "settings/DefaultGroups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "app/DocController.h"
#include "common/PreferenceStore.h"
#include "model/Controls.h"
#include "settings/SettingsTable.h"

namespace corvane {
namespace {

using ::testing::IsEmpty;

// Gives distinct addresses by carrying into the third number every 256 entries: index 998 becomes
// 10.2.3.230.
std::vector<std::string> addresses(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    return out;
}

// Every test gets fresh objects with the defaults applied. The constructor body runs after all
// members are built, so the document controller already exists when the defaults are set.
class DefaultGroupsTest : public ::testing::Test {
  protected:
    DefaultGroupsTest() { settings.applyDefaults(); }

    DefaultGroups& defaults() { return doc.defaults(); }

    // Every setting but the lists away from its default, as an administrator might leave it.
    void changeEverySetting() {
        // Flags are inverted because a fixed value could equal their default; the other kinds get
        // values meant to differ from any default. `ChangesOnlyItsOwnGroup` depends on that: a
        // setting still at its default would look as if a button had reset it.
        for (const auto& s : settingsTable()) {
            switch (s.kind) {
                case SettingKind::flag:
                    settings.setFromText(s, defaultText(s) == "1" ? "0" : "1");
                    break;
                case SettingKind::list:
                    break;
                case SettingKind::index:
                    settings.setFromText(s, "3");
                    break;
                default:
                    settings.setFromText(s, "7777");
            }
        }
        // Lists are skipped in the loop, so the ban list is filled here; the map rotation is left
        // to the test that needs it.
        doc.banList().setEntries({"1.2.3.4"});
        controls.setText(outlet::serverNameLabel, "7777");
    }

    // A setting with a slider is at its default only if the slider agrees with the stored value
    // too. Lists pass unchecked, so callers must compare the ban list and the rotation themselves.
    bool hasDefault(const SettingDescriptor& s) const {
        if (s.kind == SettingKind::list) return true;
        return settings.text(s) == defaultText(s) &&
               (s.slider.empty() || controls.integer(s.slider) == settings.integer(s));
    }

    // The order of these members matters: `settings` is built on `controls`, and `doc` on all four
    // before it, so each must be declared ahead of what uses it.
    test::FakePlatform platform;
    Controls controls;
    MemoryPreferenceStore preferences;
    ServerSettings settings{controls};
    DocController doc{controls, platform, preferences, settings, {"/usr/bin/unzip", ""}};
};

TEST_F(DefaultGroupsTest, NetworkDefaultsAfterTheOnlineSwitchWasOff) {
    controls.setInteger(outlet::isOnlineServer, 0, Origin::user);
    defaults().setOnlineServersEnabled();
    controls.setInteger(outlet::setGameSpy, 0, Origin::user);
    controls.setText(outlet::onlineServer2, "master.example.org");
    controls.setText(outlet::netPortLabel, "1");
    controls.setInteger(outlet::setNetPort, 1);
    // `setOnlineServersEnabled` marks the document as edited, so the flag is cleared to show that
    // restoring the defaults does not set it.
    doc.setServerEdited(false);

    defaults().setNetworkDefaults();

    for (const Outlet o :
         {outlet::isOnlineServer, outlet::setGameSpy, outlet::showInCorvaneServerList}) {
        EXPECT_EQ(controls.integer(o), 1) << o;
    }
    // Restoring the values is not enough: the items were disabled while the switch was off, so the
    // enabling rule has to run again as well.
    EXPECT_TRUE(controls.enabled(outlet::setGameSpy));
    EXPECT_TRUE(controls.enabled(outlet::showInCorvaneServerList));
    for (const Outlet o : {outlet::onlineServer1, outlet::onlineServer2, outlet::onlineServer3}) {
        // The master server fields are emptied and stay disabled even though the online switch is
        // on again.
        EXPECT_EQ(controls.text(o), "") << o;
        EXPECT_FALSE(controls.enabled(o)) << o;
    }
    // The port is kept in both a text field and a numeric control, which were set to 1 above and
    // must return to the default together.
    EXPECT_EQ(controls.text(outlet::netPortLabel), "12203");
    EXPECT_EQ(controls.integer(outlet::setNetPort), 12203);
    EXPECT_FALSE(doc.serverEdited());
}

TEST_F(DefaultGroupsTest, ServerDefaultsAfterTheAutoKickSwitchWasOff) {
    doc.banList().setEntries({"1.2.3.4", "5.6.7.8"});
    controls.setInteger(outlet::enableAutoKick, 0, Origin::user);
    defaults().setAutoKickEnabled();
    controls.setText(outlet::ipAddress2, "44");
    doc.setServerEdited(false);

    defaults().setServerDefaults();

    EXPECT_EQ(controls.integer(outlet::enableAutoKick), 1);
    EXPECT_THAT(doc.banList().entries(), IsEmpty());
    EXPECT_EQ(controls.text(outlet::bannedListString), "");
    EXPECT_THAT(controls.rows(outlet::bannedList), IsEmpty());
    // Remove depends on the list having entries, so it goes off although the switch is on again.
    EXPECT_FALSE(controls.enabled(outlet::removeIPButton));
    // The fields are emptied, so Add waits for an address to be typed.
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        EXPECT_TRUE(controls.enabled(o)) << o;
        EXPECT_EQ(controls.text(o), "") << o;
    }
    EXPECT_FALSE(controls.enabled(outlet::addIPButton));
    EXPECT_FALSE(doc.serverEdited());
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls.setText(o, "9", Origin::user);
    }
    // Filling the fields is followed by this call, which looks at the four numbers again and
    // enables Add now that none is empty.
    doc.banList().octetsEdited();
    EXPECT_TRUE(controls.enabled(outlet::addIPButton));
}

TEST_F(DefaultGroupsTest, GeneralDefaultsSetTheShownNameAndEnableTheMessages) {
    changeEverySetting();
    controls.setInteger(outlet::enableServMess, 0, Origin::user);
    defaults().setServMessEnabled();
    defaults().generalDefaults();
    EXPECT_EQ(controls.text(outlet::serverName), "Mac OSX power server");
    // `changeEverySetting` left "7777" in the label, so this shows that the general defaults
    // update the shown name along with the setting.
    EXPECT_EQ(controls.text(outlet::serverNameLabel), "Mac OSX power server");
    EXPECT_EQ(controls.text(outlet::servMessText), defaultServerMessage());
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        EXPECT_TRUE(controls.enabled(o)) << o;
    }
}

// One button as test data: `press` points to the `DefaultGroups` method, called on the fixture's
// own object, and `group` is the only group it may change.
struct ButtonCase {
    const char* name;
    void (DefaultGroups::*press)();
    DefaultGroup group;
};

class DefaultButtonTest : public DefaultGroupsTest,
                          public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(DefaultButtonTest, ChangesOnlyItsOwnGroup) {
    changeEverySetting();
    // A rotation unlike the default one, so that a button resetting the maps by mistake would be
    // noticed.
    doc.maps().setSelectedMapArray({"dm/kept"});
    doc.setServerEdited(false);

    (defaults().*GetParam().press)();

    for (const auto& s : settingsTable()) {
        // `hasDefault` is true for every list, which would fail the comparison below for a list
        // outside the pressed button's group.
        if (s.kind == SettingKind::list) continue;
        // Works in both directions: settings in the button's group must be back at their defaults,
        // and all others must still differ from theirs.
        EXPECT_EQ(hasDefault(s), s.group == GetParam().group) << s.key;
    }
    // The ban list goes with the server group, so that button alone empties it.
    EXPECT_EQ(doc.banList().entries().empty(), GetParam().group == DefaultGroup::server);
    EXPECT_EQ(controls.text(outlet::serverNameLabel), "7777");
    EXPECT_EQ(doc.maps().selectedMapArray(), std::vector<std::string>{"dm/kept"});
    EXPECT_FALSE(doc.serverEdited());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DefaultButtonTest,
    ::testing::Values(ButtonCase{"Network", &DefaultGroups::setNetworkDefaults,
                                 DefaultGroup::network},
                      ButtonCase{"Server", &DefaultGroups::setServerDefaults, DefaultGroup::server},
                      ButtonCase{"Game", &DefaultGroups::setGameDefaults, DefaultGroup::game}),
    [](const auto& info) { return std::string(info.param.name); });

// A switch position and ban list length, with the expected state of the Add button, the Remove
// button and the four address fields.
struct AutoKickCase {
    int entries;
    bool switchOn;
    bool addEnabled;
    bool removeEnabled;
    bool fieldsEnabled;
};

class AutoKickRuleTest : public DefaultGroupsTest,
                         public ::testing::WithParamInterface<AutoKickCase> {};

TEST_P(AutoKickRuleTest, EnablesTheBanControlsByTheSwitchAndTheListLength) {
    const AutoKickCase& c = GetParam();
    doc.banList().setEntries(addresses(c.entries));
    // All four fields are filled so that an incomplete address cannot be what disables Add; only
    // the switch and the list length vary.
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls.setText(o, "9", Origin::user);
    }
    controls.setInteger(outlet::enableAutoKick, c.switchOn ? 1 : 0, Origin::user);
    // Cleared after the preparation, so the check at the end shows that the rule itself marks the
    // document, even where the switch stays on.
    doc.setServerEdited(false);
    defaults().setAutoKickEnabled();
    EXPECT_EQ(controls.enabled(outlet::addIPButton), c.addEnabled);
    EXPECT_EQ(controls.enabled(outlet::removeIPButton), c.removeEnabled);
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        EXPECT_EQ(controls.enabled(o), c.fieldsEnabled) << o;
    }
    EXPECT_TRUE(doc.serverEdited());
}

// Add stops at 999 entries: 998 still leaves room for one, 999 does not. Remove needs at least one
// entry and still works at 1200, beyond that limit. With the switch off everything is disabled,
// though five entries would otherwise allow both buttons.
INSTANTIATE_TEST_SUITE_P(Lengths, AutoKickRuleTest,
                         ::testing::Values(AutoKickCase{998, true, true, true, true},
                                           AutoKickCase{999, true, false, true, true},
                                           AutoKickCase{1200, true, false, true, true},
                                           AutoKickCase{0, true, true, false, true},
                                           AutoKickCase{5, false, false, false, false}));

TEST_F(DefaultGroupsTest, ServerMessageSwitchEnablesItsThreeFields) {
    controls.setInteger(outlet::enableServMess, 0, Origin::user);
    defaults().setServMessEnabled();
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        EXPECT_FALSE(controls.enabled(o)) << o;
    }
    EXPECT_TRUE(doc.serverEdited());
    controls.setInteger(outlet::enableServMess, 1, Origin::user);
    defaults().setServMessEnabled();
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        EXPECT_TRUE(controls.enabled(o)) << o;
    }
}

TEST_F(DefaultGroupsTest, OnlineRuleNeverEnablesTheMasterServerFields) {
    controls.setInteger(outlet::isOnlineServer, 0);
    // Applies the same rule as `setOnlineServersEnabled` but leaves the edited flag alone, which
    // is why the flag is checked before the other method is called.
    defaults().enableOnlineServerItems();
    EXPECT_FALSE(controls.enabled(outlet::setGameSpy));
    EXPECT_FALSE(controls.enabled(outlet::showInCorvaneServerList));
    EXPECT_FALSE(doc.serverEdited());
    controls.setInteger(outlet::isOnlineServer, 1);
    defaults().setOnlineServersEnabled();
    EXPECT_TRUE(controls.enabled(outlet::setGameSpy));
    EXPECT_TRUE(controls.enabled(outlet::showInCorvaneServerList));
    // The online switch governs the two items above only; the master server fields stay disabled
    // with it on.
    EXPECT_FALSE(controls.enabled(outlet::onlineServer1));
    EXPECT_TRUE(doc.serverEdited());
}

TEST_F(DefaultGroupsTest, AppliedRulesFollowTheSwitchesAndLeaveTheFlag) {
    for (const Outlet o :
         {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
        controls.setText(o, "9", Origin::user);
    }
    controls.setInteger(outlet::enableServMess, 0);
    controls.setInteger(outlet::isOnlineServer, 1);
    // Applies the message, ban and online rules in one call. Add comes on because the auto-kick
    // switch is on by default, the fields are filled and the empty list has room.
    defaults().applyEnableRules();
    EXPECT_FALSE(controls.enabled(outlet::servMessText));
    EXPECT_TRUE(controls.enabled(outlet::addIPButton));
    EXPECT_FALSE(controls.enabled(outlet::removeIPButton));  // the list is empty
    EXPECT_TRUE(controls.enabled(outlet::setGameSpy));
    EXPECT_FALSE(controls.enabled(outlet::onlineServer3));
    // Applying the rules only brings the controls into line with the switches, so it does not
    // count as an edit.
    EXPECT_FALSE(doc.serverEdited());
}

TEST_F(DefaultGroupsTest, DocControllerServesTheThreeTables) {
    doc.banList().setEntries({"1.2.3.4"});
    // Each row is a list of cells, so one banned address is one row with a single cell.
    EXPECT_EQ(controls.rows(outlet::bannedList),
              std::vector<std::vector<std::string>>{{"1.2.3.4"}});
    const auto rotation = controls.rows(outlet::selectedMaps);
    // Stops the test on a wrong size, since reading the first row of an empty table would be
    // undefined.
    ASSERT_EQ(rotation.size(), 11u);
    EXPECT_EQ(rotation[0], std::vector<std::string>{"obj/mp_palermo_obj"});
    EXPECT_TRUE(controls.rows(outlet::playerTable).empty());
}

}  // namespace
}  // namespace corvane
