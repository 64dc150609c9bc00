#include "app/MainController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "common/WebAddresses.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

class MainControllerTest : public ::testing::Test {
  protected:
    MainControllerTest() { settings.applyDefaults(); }

    test::FakePlatform platform;
    Controls controls;  // listeners run at once
    ServerSettings settings{controls};
    MainController controller{controls, platform};
};

TEST_F(MainControllerTest, EmptiedPortFieldGetsItsDefaultAndSlider) {
    controls.setText(outlet::netPortLabel, "");
    controls.setInteger(outlet::setNetPort, 1);
    controller.setSliderBars();
    EXPECT_EQ(controls.text(outlet::netPortLabel), "12203");
    EXPECT_EQ(controls.integer(outlet::setNetPort), 12203);
}

TEST_F(MainControllerTest, SliderTakesTheIntegerValueAndTheTextStays) {
    controls.setText(outlet::maxPlayersLabel, "25abc");
    controls.setText(outlet::maxPingLabel, "fast");
    controls.setText(outlet::fragLimitLabel, "99999999999");
    controller.setSliderBars();
    EXPECT_EQ(controls.text(outlet::maxPlayersLabel), "25abc");
    EXPECT_EQ(controls.integer(outlet::setMaxPlayers), 25);
    EXPECT_EQ(controls.text(outlet::maxPingLabel), "fast");
    EXPECT_EQ(controls.integer(outlet::setMaxPing), 0);
    // No clamping to what the slider widget can draw.
    EXPECT_EQ(controls.integer(outlet::setFragLimit), 2147483647);
}

TEST_F(MainControllerTest, OneEntryRefillsEveryEmptyNumberFieldButBots) {
    for (const Outlet o : {outlet::teamKillKick, outlet::gravityLabel, outlet::respwanTimeLabel,
                           outlet::captureLimitLabel, outlet::botsLabel}) {
        controls.setText(o, "");
    }
    controller.setSliderBars();
    EXPECT_EQ(controls.text(outlet::teamKillKick), "2");
    EXPECT_EQ(controls.text(outlet::gravityLabel), "800");
    EXPECT_EQ(controls.text(outlet::respwanTimeLabel), "15");
    EXPECT_EQ(controls.integer(outlet::setRespawnTime), 15);
    EXPECT_EQ(controls.text(outlet::captureLimitLabel), "10");
    EXPECT_EQ(controls.text(outlet::botsLabel), "");
}

TEST_F(MainControllerTest, MovedSliderRewritesItsField) {
    controls.setInteger(outlet::setSpectateTime, 120);
    controller.sliderMoved(outlet::setSpectateTime);
    EXPECT_EQ(controls.text(outlet::spectateTimeLabel), "120");
    EXPECT_EQ(controls.text(outlet::kickTimeLabel), "300");
}

struct PasswordCase {
    std::string password;
    bool warns;
};

class RconPasswordTest : public MainControllerTest,
                         public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(RconPasswordTest, WarnsBelowSixCharacters) {
    controls.setText(outlet::setRconPass, GetParam().password);
    controller.checkRconPass();
    EXPECT_EQ(platform.beeps(), GetParam().warns ? 1 : 0);
    ASSERT_EQ(platform.alerts().size(), GetParam().warns ? 1u : 0u);
    EXPECT_EQ(controls.text(outlet::setRconPass), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, RconPasswordTest,
    ::testing::Values(PasswordCase{"", true}, PasswordCase{"12345", true},
                      PasswordCase{"123456", false},
                      // five characters in ten bytes
                      PasswordCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
                      PasswordCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x", false}));

TEST_F(MainControllerTest, ShortPasswordAlertOffersTheRconHelpPage) {
    controls.setText(outlet::setRconPass, "abc");
    platform.answerAlerts({"Online help"});
    controller.checkRconPass();
    const auto alerts = platform.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].request.title, "Your rcon password is too short");
    EXPECT_EQ(alerts[0].request.message, "Please us a password of more than 6 characters.");
    EXPECT_THAT(alerts[0].request.buttons, ElementsAre("OK", "Online help"));
    EXPECT_THAT(platform.openedUrls(),
                ElementsAre(siteAddress() +
                            "/index.php?view=article&catid=31%3Ageneral&id=58%3Arcon&option="
                            "com_content&Itemid=41"));
}

TEST_F(MainControllerTest, OkOnTheShortPasswordAlertOpensNothing) {
    controls.setText(outlet::setRconPass, "abc");
    platform.answerAlerts({"OK"});
    controller.checkRconPass();
    EXPECT_TRUE(platform.openedUrls().empty());
}

TEST_F(MainControllerTest, GeneralFieldsLoseQuestionMarksAndAmpersandsKeepingSpaces) {
    controls.setText(outlet::serverName, "Fast & Fair ?Server");
    controls.setText(outlet::serverLocation, "?Here&there?");
    controls.setText(outlet::adminName, "A&&B");
    controls.setText(outlet::serverHours, "24?7 & more");
    controller.checkGeneralFields();
    EXPECT_EQ(controls.text(outlet::serverName), "Fast  Fair Server");
    EXPECT_EQ(controls.text(outlet::serverNameLabel), "Fast  Fair Server");
    EXPECT_EQ(controls.text(outlet::serverLocation), "Herethere");
    EXPECT_EQ(controls.text(outlet::adminName), "AB");
    EXPECT_EQ(controls.text(outlet::serverHours), "24?7 & more");
}

TEST_F(MainControllerTest, MessageNormalisationFillsEmptyFields) {
    controls.setText(outlet::servMessTime, "");
    controls.setText(outlet::servMessWait, "");
    controls.setText(outlet::servMessText, "");
    controller.checkServMess();
    EXPECT_EQ(controls.text(outlet::servMessTime), "4");
    EXPECT_EQ(controls.text(outlet::servMessWait), "8");
    EXPECT_EQ(controls.text(outlet::servMessText),
              "Please enter messages here or disable server messages!\n");
}

TEST_F(MainControllerTest, MessageNormalisationOfOnlyLineFeedsLeavesItEmpty) {
    controls.setText(outlet::servMessText, "\n\n");
    controls.setText(outlet::servMessTime, "0");
    controller.checkServMessNow();
    EXPECT_EQ(controls.text(outlet::servMessText), "");
    EXPECT_EQ(controls.text(outlet::servMessTime), "0");
}

}  // namespace
}  // namespace corvane
