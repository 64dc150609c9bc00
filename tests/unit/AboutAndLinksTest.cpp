/*
 * Calls the controller's menu actions and reads their effects from the controls and the fake
 * platform, so no window and no browser opens. The about box test follows text and visibility in
 * the controls and the fronted window in the platform. The link test compares the recorded
 * addresses in the order of the calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "FakePlatform.h"
#include "ScopedEnv.h"
#include "app/MainController.h"
#include "common/BuildConfig.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class AboutAndLinksTest : public ::testing::Test {
  protected:
    // Members are built in the order of declaration: the site address is set first, and the
    // controls and the platform exist before the controller that is given them.
    test::ScopedEnv site{"CORVANE_SITE_ADDRESS", "http://site.test/"};
    test::FakePlatform platform;
    Controls controls;
    MainController controller{controls, platform};
};

TEST_F(AboutAndLinksTest, AboutBoxShowsTitleVersionAndNoticesAndComesToTheFront) {
    // The box must start hidden, otherwise the visibility check below would prove nothing.
    ASSERT_FALSE(controls.visible(outlet::aboutBox));
    controller.showAboutBox();
    EXPECT_EQ(controls.text(outlet::appTitle), "Corvane\n(MoH: Breakthrough)");
    const std::string version = controls.text(outlet::versionString);
    EXPECT_THAT(version, StartsWith(std::string("version ") + build::versionString + "\n"));
    // Longer than the word, the version and the line break together, so more text must follow on
    // the next line.
    EXPECT_GT(version.size(), std::string("version \n").size() + std::strlen(build::versionString));
    EXPECT_THAT(controls.text(outlet::disclaimString), HasSubstr("mohaab_server"));
    EXPECT_TRUE(controls.visible(outlet::aboutBox));
    EXPECT_THAT(platform.frontedWindows(), ElementsAre("aboutBox"));
}

// The address in the environment ends with a slash. The plain site link drops it, and the other
// two keep exactly one before index.php.
TEST_F(AboutAndLinksTest, TheLinksOpenTheirPagesOnTheSite) {
    controller.paypalDonate();
    controller.corvaneWebsite();
    controller.launchHelpURL();
    EXPECT_THAT(platform.openedUrls(),
                ElementsAre("http://site.test/index.php?view=article&catid=31%3Ageneral&id=62%3Ai-"
                            "love-this-application-&option=com_content&Itemid=41",
                            "http://site.test",
                            "http://site.test/index.php?view=category&id=31%3Ageneral&option="
                            "com_content&Itemid=41"));
}

}  // namespace
}  // namespace corvane
