/*
 * Puts text and integers into in-memory controls, calls one method of the controller, and reads
 * back what fields, sliders, settings, beeps and alerts hold afterwards. Text set with
 * Origin::user counts as typed, text set without it as coming from a document, and for the restart
 * times that decides what a refused entry falls back to. Setting a field does not check it: the
 * check method called afterwards does. The fake platform records beeps, alerts and opened
 * addresses, and gives the alert answers laid down beforehand.
 */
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
    // Fills the controls before a test body runs, so a test sets just the fields it is about and
    // can still expect 300 in kickTimeLabel.
    MainControllerTest() { settings.applyDefaults(); }

    test::FakePlatform platform;
    Controls controls;  // listeners run at once
    // Takes controls by name, as the controller below does, so controls must stay declared above
    // both: members are built in declaration order and destroyed in reverse.
    ServerSettings settings{controls};
    MainController controller{controls, platform};
};

TEST_F(MainControllerTest, EmptiedPortFieldGetsItsDefaultAndSlider) {
    controls.setText(outlet::netPortLabel, "");
    // Starts the slider away from the default, so 12203 can come from nothing but the refilled
    // text.
    controls.setInteger(outlet::setNetPort, 1);
    controller.setSliderBars();
    EXPECT_EQ(controls.text(outlet::netPortLabel), "12203");
    EXPECT_EQ(controls.integer(outlet::setNetPort), 12203);
}

TEST_F(MainControllerTest, SliderTakesTheIntegerValueAndTheTextStays) {
    // The leading digits count: 25abc gives 25, while fast has none and gives 0.
    controls.setText(outlet::maxPlayersLabel, "25abc");
    controls.setText(outlet::maxPingLabel, "fast");
    // Beyond the largest 32-bit integer, so the value read stops at 2147483647 instead of wrapping
    // round.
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

// Length is counted in characters, not bytes. Five two-byte characters make ten bytes and still
// warn; adding x makes six characters in eleven bytes and passes. The x can follow \xA9 because it
// is no hex digit; a letter from a to f would be read as part of the escape.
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
    // Taking out the ampersand leaves the space on either side of it, hence two spaces between
    // Fast and Fair.
    controls.setText(outlet::serverName, "Fast & Fair ?Server");
    controls.setText(outlet::serverLocation, "?Here&there?");
    controls.setText(outlet::adminName, "A&&B");
    // serverHours holds both characters too and must come through unchanged, as checkGeneralFields
    // does not clean it.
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
    // A text of line feeds alone is not empty at the start, yet it ends up empty and without the
    // placeholder that checkServMess puts into an empty field.
    controls.setText(outlet::servMessText, "\n\n");
    controls.setText(outlet::servMessTime, "0");
    controller.checkServMessNow();
    EXPECT_EQ(controls.text(outlet::servMessText), "");
    EXPECT_EQ(controls.text(outlet::servMessTime), "0");
}

// The administrator types into the restart-times field and ends the entry.
class RestartTimesEntryTest : public MainControllerTest,
                              public ::testing::WithParamInterface<const char*> {
  protected:
    // Origin::user marks the text as typed. Without it the text would count as a document's and
    // itself become the value to fall back to.
    void enter(const std::string& text) {
        controls.setText(outlet::restartTimes, text, Origin::user);
        controller.checkRestartTimes();
    }
};

TEST_P(RestartTimesEntryTest, AnInvalidEntryBeepsAndTheFieldKeepsItsTimes) {
    controls.setText(outlet::restartTimes, "05:00 17:30");  // as a document gives them
    enter(GetParam());
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_EQ(settings.text("restartTimes"), "05:00 17:30");
}

// The form is two-digit hours up to 23, a colon and two-digit minutes up to 59, with spaces
// between times. 05:00 05:00 is well formed and refused for the repeated time, and 05:00\t17:30
// differs from a valid entry by its tab alone.
INSTANTIATE_TEST_SUITE_P(Refused, RestartTimesEntryTest,
                         ::testing::Values("5:00", "24:00", "12:60", "05:00,17:30", "05.00",
                                           "05:00 05:00", "noon", "05:00\t17:30", "05:00x"));

// The kept form is sorted by time and joined with single spaces, so 23:59 and 00:00 with blanks
// around them become 00:00 23:59. An entry of blanks counts as empty, which is valid.
TEST_F(MainControllerTest, AValidRestartTimesEntryIsKeptInTheDocumentsForm) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const Case c :
         {Case{"17:30 05:00", "05:00 17:30"}, Case{"  23:59   00:00 ", "00:00 23:59"},
          Case{"12:00", "12:00"}, Case{"", ""}, Case{"   ", ""}}) {
        controls.setText(outlet::restartTimes, c.typed, Origin::user);
        controller.checkRestartTimes();
        EXPECT_EQ(settings.text("restartTimes"), c.kept) << '"' << c.typed << '"';
    }
    EXPECT_EQ(platform.beeps(), 0);
}

TEST_F(MainControllerTest, ARefusedRestartTimesEntryGoesBackToTheLastOneKept) {
    controls.setText(outlet::restartTimes, "05:00");  // a document
    // Typed and then accepted, so 06:15 takes over from the document's 05:00 as the text to fall
    // back to.
    controls.setText(outlet::restartTimes, "06:15", Origin::user);
    controller.checkRestartTimes();
    // Typed, not ended: a half-typed time is never what a refusal goes back to.
    controls.setText(outlet::restartTimes, "06:15 07:00", Origin::user);
    controls.setText(outlet::restartTimes, "06:15 07:0", Origin::user);
    controller.checkRestartTimes();
    EXPECT_EQ(settings.text("restartTimes"), "06:15");
    EXPECT_EQ(platform.beeps(), 1);
    // Another document's times are the ones kept from then on.
    controls.setText(outlet::restartTimes, "21:45");
    // No check ran on 21:45, yet it is what 21:4 falls back to: text from a document is kept as
    // soon as it is set.
    controls.setText(outlet::restartTimes, "21:4", Origin::user);
    controller.checkRestartTimes();
    EXPECT_EQ(settings.text("restartTimes"), "21:45");
}

TEST_F(MainControllerTest, EmptiedRestartNumbersGetTheirDefaults) {
    controls.setText(outlet::restartLimit, "", Origin::user);
    controls.setText(outlet::restartWindow, "", Origin::user);
    controller.checkRestartNumbers();
    EXPECT_EQ(settings.text("restartLimit"), "5");
    EXPECT_EQ(settings.text("restartWindow"), "10");
    EXPECT_EQ(platform.beeps(), 0);
    // Leading digits within range are enough: 2x counts as 2, so the text is neither replaced nor
    // beeped at.
    controls.setText(outlet::restartLimit, "2x", Origin::user);
    controls.setText(outlet::restartWindow, "15m", Origin::user);
    controller.checkRestartNumbers();
    EXPECT_EQ(settings.text("restartLimit"), "2x");  // a number field keeps what it was given
    EXPECT_EQ(settings.text("restartWindow"), "15m");
    EXPECT_EQ(platform.beeps(), 0);
}

// Text without a number beeps and gets the default the restarts would use; a number out
// of range beeps and gets its bound.
TEST_F(MainControllerTest, RestartNumbersTheRestartsCannotTakeBeep) {
    struct Case {
        Outlet field;
        const char* typed;
        const char* kept;
    };
    // restartLimit runs from 0 to 100 with a default of 5, restartWindow from 1 to 1440 with a
    // default of 10. So 250 becomes 100 and 0 becomes 1, while abc gets the default and not a
    // bound.
    const Case cases[] = {
        {outlet::restartLimit, "abc", "5"},   {outlet::restartWindow, "abc", "10"},
        {outlet::restartLimit, "-1", "0"},    {outlet::restartWindow, "0", "1"},
        {outlet::restartLimit, "250", "100"}, {outlet::restartWindow, "99999", "1440"},
    };
    // The platform lives through the whole loop, so beeps add up and each case expects one more
    // than the last.
    int beeps = platform.beeps();
    for (const Case& c : cases) {
        controls.setText(c.field, c.typed, Origin::user);
        controller.checkRestartNumbers();
        EXPECT_EQ(controls.text(c.field), c.kept) << c.typed;
        EXPECT_EQ(platform.beeps(), ++beeps) << c.typed;
        // 7 lies within both ranges. checkRestartNumbers looks at both fields, so the one not
        // under test must hold a good number or it would add a beep.
        controls.setText(c.field, "7", Origin::user);
    }
}

}  // namespace
}  // namespace corvane
