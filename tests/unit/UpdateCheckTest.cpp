#include "online/UpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "FakePlatform.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "app/MainController.h"
#include "common/BuildConfig.h"
#include "model/Controls.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* versionPath = "/version/versioncheck.xml";

std::string versionFile(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

std::string publishing(const std::string& version) {
    return versionFile("<key>corvanebrk</key><string>" + version +
                       "</string><key>otherapp</key><string>9.9</string>");
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    std::string downloadPage() const {
        return server.address() + "/index.php?option=com_docman&task=cat_view&gid=40&Itemid=55";
    }
    // The menu's and the start-up's checks as the controller makes them: the fetch, then
    // the report.
    void manual(const std::string& site) {
        UpdateCheck(platform, site, "2.1b", "Corvane")
            .reportManual(fetchPublishedVersion(http, site));
    }
    void automatic(const std::string& site) {
        UpdateCheck(platform, site, "2.1b", "Corvane")
            .reportAutomatic(fetchPublishedVersion(http, site));
    }
    void manual() { manual(server.address()); }
    void automatic() { automatic(server.address()); }

    test::LocalHttpServer server;
    test::FakePlatform platform;
    CurlHttpClient http{1s, 2s};
};

TEST_F(UpdateCheckTest, ManualCheckWithTheSameVersionSaysSoWithVersionAndName) {
    server.reply(versionPath, test::okReply(publishing("2.1b")));
    manual();
    EXPECT_THAT(server.targets(), ElementsAre(versionPath));
    ASSERT_EQ(platform.alerts().size(), 1u);
    const AlertRequest a = platform.alerts()[0].request;
    EXPECT_EQ(a.title, "No updates found");
    EXPECT_EQ(a.message, "You already have the latest version (2.1b) of Corvane.");
    EXPECT_THAT(a.buttons, ElementsAre("OK"));
    EXPECT_EQ(platform.beeps(), 0);
    EXPECT_THAT(platform.openedUrls(), IsEmpty());
}

struct OtherVersionCase {
    const char* name;
    const char* published;
};

class UpdateCheckOtherVersionTest : public UpdateCheckTest,
                                    public ::testing::WithParamInterface<OtherVersionCase> {};

TEST_P(UpdateCheckOtherVersionTest, ManualCheckOffersItAndYesOpensTheDownloadPage) {
    server.reply(versionPath, test::okReply(publishing(GetParam().published)));
    platform.answerAlerts({"Yes"});
    manual();
    ASSERT_EQ(platform.alerts().size(), 1u);
    const AlertRequest a = platform.alerts()[0].request;
    EXPECT_EQ(a.title, "Software update found");
    EXPECT_EQ(a.message,
              std::string("Would you like to download version ") + GetParam().published + "?");
    EXPECT_THAT(a.buttons, ElementsAre("Yes", "No"));
    EXPECT_EQ(platform.beeps(), 0);
    EXPECT_THAT(platform.openedUrls(), ElementsAre(downloadPage()));
}

TEST_P(UpdateCheckOtherVersionTest, AutomaticCheckOffersItToo) {
    server.reply(versionPath, test::okReply(publishing(GetParam().published)));
    platform.answerAlerts({"Yes"});
    automatic();
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Software update found"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(downloadPage()));
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateCheckOtherVersionTest,
                         ::testing::Values(OtherVersionCase{"newer", "2.2"},
                                           OtherVersionCase{"older", "1.0"},
                                           OtherVersionCase{"caseOnly", "2.1B"},
                                           OtherVersionCase{"trailingBlank", "2.1b "},
                                           OtherVersionCase{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, NoOpensNothing) {
    server.reply(versionPath, test::okReply(publishing("3.0")));
    platform.answerAlerts({"No", "No"});
    manual();
    automatic();
    EXPECT_EQ(platform.alerts().size(), 2u);
    EXPECT_THAT(platform.openedUrls(), IsEmpty());
}

TEST_F(UpdateCheckTest, AutomaticCheckWithTheSameVersionShowsNothing) {
    server.reply(versionPath, test::okReply(publishing("2.1b")));
    automatic();
    EXPECT_EQ(server.targets().size(), 1u);
    EXPECT_THAT(platform.alerts(), IsEmpty());
    EXPECT_EQ(platform.beeps(), 0);
}

struct NoVersionCase {
    const char* name;
    test::HttpReply reply;
};

class UpdateCheckNoVersionTest : public UpdateCheckTest,
                                 public ::testing::WithParamInterface<NoVersionCase> {};

TEST_P(UpdateCheckNoVersionTest, ManualCheckBeepsAndSaysTheServerDoesNotRespond) {
    server.reply(versionPath, GetParam().reply);
    manual();
    EXPECT_EQ(platform.beeps(), 1);
    ASSERT_EQ(platform.alerts().size(), 1u);
    const AlertRequest a = platform.alerts()[0].request;
    EXPECT_EQ(a.title, "Could not check for updates");
    EXPECT_EQ(a.message, "The software server is not responding.");
    EXPECT_THAT(a.buttons, ElementsAre("I'll try later"));
    EXPECT_THAT(platform.openedUrls(), IsEmpty());
}

TEST_P(UpdateCheckNoVersionTest, AutomaticCheckStaysSilent) {
    server.reply(versionPath, GetParam().reply);
    automatic();
    EXPECT_EQ(platform.beeps(), 0);
    EXPECT_THAT(platform.alerts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateCheckNoVersionTest,
    ::testing::Values(
        NoVersionCase{"keyMissing",
                      test::okReply(versionFile("<key>other</key><string>2</string>"))},
        NoVersionCase{"keyNotText",
                      test::okReply(versionFile("<key>corvanebrk</key><real>2.2</real>"))},
        NoVersionCase{"arrayRoot",
                      test::okReply("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                    "<string>corvanebrk</string></array></plist>")},
        NoVersionCase{"html", test::okReply("<html><body>Maintenance</body></html>")},
        NoVersionCase{"emptyBody", test::okReply("")},
        NoVersionCase{"notFound", test::statusReply(404, publishing("9"))},
        NoVersionCase{"hugeBody", test::chunkedReply(publishing("9") +
                                                     std::string(2 * maxHttpBodyBytes, ' '))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, NothingListeningIsNoPublishedVersion) {
    const std::string nobody = "http://127.0.0.1:" + std::to_string(test::unusedLocalPort());
    automatic(nobody);
    EXPECT_THAT(platform.alerts(), IsEmpty());
    manual(nobody);
    EXPECT_EQ(platform.beeps(), 1);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Could not check for updates"));
}

TEST_F(UpdateCheckTest, ASiteThatNeverAnswersEndsAtTheTimeOut) {
    test::SilentListener silent;
    CurlHttpClient quick{200ms, 300ms};
    const auto start = std::chrono::steady_clock::now();
    UpdateCheck(platform, silent.address(), "2.1b", "Corvane")
        .reportManual(fetchPublishedVersion(quick, silent.address()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Could not check for updates"));
}

// The controller's checks: the program's own version and name, the site of the settings.
class MainControllerUpdateTest : public UpdateCheckTest {
  protected:
    test::ScopedEnv site{"CORVANE_SITE_ADDRESS", server.address()};
    Controls controls;
    MainController controller{controls, platform, http};
};

TEST_F(MainControllerUpdateTest, ManualCheckUsesTheOwnVersionAndName) {
    server.reply(versionPath, test::okReply(publishing(build::versionString)));
    controller.checkForUpdateManually();  // returns before the site answers
    ASSERT_TRUE(
        platform.drainUntil([&] { return !platform.alerts().empty(); }, std::chrono::seconds(20)));
    EXPECT_THAT(platform.alertTitles(), ElementsAre("No updates found"));
    EXPECT_EQ(platform.alerts()[0].request.message,
              std::string("You already have the latest version (") + build::versionString +
                  ") of Corvane.");
}

TEST_F(MainControllerUpdateTest, AutomaticCheckOffersAnotherVersion) {
    server.reply(versionPath, test::okReply(publishing(std::string(build::versionString) + "x")));
    platform.answerAlerts({"Yes"});
    controller.checkForUpdate();
    EXPECT_TRUE(controller.checkingForUpdate());
    ASSERT_TRUE(platform.drainUntil([&] { return !controller.checkingForUpdate(); },
                                    std::chrono::seconds(20)));
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Software update found"));
    EXPECT_THAT(platform.openedUrls(), ElementsAre(downloadPage()));
}

// The menu's check while the start-up check still waits for the site: the one answer is
// reported as the menu's, so the command is never left without a word.
TEST_F(MainControllerUpdateTest, AMenuCheckDuringTheStartUpCheckReportsItsAnswer) {
    server.reply(versionPath, test::okReply(publishing(build::versionString)));
    server.hold(versionPath);
    controller.checkForUpdate();
    ASSERT_TRUE(platform.drainUntil([&] { return server.waiting(versionPath) == 1; },
                                    std::chrono::seconds(10)));
    controller.checkForUpdateManually();
    controller.checkForUpdateManually();  // a second one adds nothing
    server.release();
    ASSERT_TRUE(platform.drainUntil([&] { return !controller.checkingForUpdate(); },
                                    std::chrono::seconds(20)));
    EXPECT_THAT(platform.alertTitles(), ElementsAre("No updates found"));
    EXPECT_EQ(server.targets().size(), 1U);
}

// Held while start-up asks its own questions: the answer waits, and comes at the release.
TEST_F(MainControllerUpdateTest, AHeldOfferIsShownAtTheRelease) {
    server.reply(versionPath, test::okReply(publishing("99.0")));
    controller.holdUpdateOffer(true);
    controller.checkForUpdate();
    ASSERT_TRUE(platform.drainUntil([&] { return !controller.checkingForUpdate(); },
                                    std::chrono::seconds(20)));
    EXPECT_THAT(platform.alerts(), IsEmpty());
    controller.holdUpdateOffer(false);
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Software update found"));
    controller.holdUpdateOffer(true);
    controller.holdUpdateOffer(false);  // shown once
    EXPECT_EQ(platform.alerts().size(), 1U);
}

}  // namespace
}  // namespace corvane
