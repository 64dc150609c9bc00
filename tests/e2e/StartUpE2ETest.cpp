// Start-up with the auto-start document and a ready folder launches the real stand-in, also
// while the update check waits for a site that does not answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "LaunchInternals.h"
#include "LocalHttpServer.h"
#include "MapArchives.h"
#include "ScopedEnv.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/AppShell.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;

constexpr const char* versionPath = "/version/versioncheck.xml";

class StartUpE2E : public ::testing::Test {
  protected:
    StartUpE2E() {
        test::makeStandinGameFolder(folder);
        test::makeMapArchive(folder + "/main/custom.pk3", {"maps/dm/custom_dm.bsp"});
        ::setenv("STANDIN_MAP_DELAY_MS", "0", 1);
        test::FakePlatform writerPlatform;
        MemoryPreferenceStore writerPrefs;
        VirtualClock writerClock;
        CorvaneApp writer(writerPlatform, writerClock, writerPrefs);
        writer.controls().setText(outlet::serverName, "Auto-started");
        writerPlatform.answerSavePanels({doc});
        EXPECT_TRUE(writer.docController().documents().saveServerConfig(true));
        prefs.set("gameAppPath", folder);
    }
    ~StartUpE2E() override {
        site.release();
        if (app) {
            if (auto& task = app->launchController().session().myTask) task->terminate();
        }
        ::unsetenv("STANDIN_MAP_DELAY_MS");
    }

    void startUp() {
        app = std::make_unique<CorvaneApp>(platform, clock, prefs);
        AppShell shell(*app);
        app->docController().documents().applicationOpenFile(doc);
        shell.applicationDidFinishLaunching();
    }

    // Drains until the server runs and mayQuit agrees (asked at each turn while it runs),
    // ends the run as the administrator's raw "/quit" would and lets it shut down.
    void runUntilQuit(const std::function<bool()>& mayQuit = [] { return true; }) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool sent = false;
        while (app->launchController().runInProgress() &&
               std::chrono::steady_clock::now() < deadline) {
            platform.drain();
            if (!sent && app->controls().text(outlet::statusMessage) == "The server is running." &&
                mayQuit()) {
                LaunchInternals::console(app->launchController()).talkToServer("quit");
                sent = true;
            }
            std::this_thread::sleep_for(5ms);
        }
        platform.drain();
        EXPECT_TRUE(sent);
        EXPECT_FALSE(app->launchController().runInProgress());
    }

    test::TempDir dir;
    const std::string folder = dir.file("game");
    const std::string doc = dir.file("Weekend AutoStart.corvanebrk");
    test::TempDir cache;
    test::ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path()};
    test::LocalHttpServer site;
    test::ScopedEnv siteEnv{"CORVANE_SITE_ADDRESS", site.address()};
    test::FakePlatform platform;
    MemoryPreferenceStore prefs;
    ScaledClock clock{50.0};
    std::unique_ptr<CorvaneApp> app;
};

// The launch fills the map menu from the available maps: it waits for their discovery.
TEST_F(StartUpE2E, TheAutoStartDocumentIsLaunchedOnceTheMapsAreFound) {
    prefs.set("autoUpdateCheck", "0");
    startUp();

    EXPECT_THAT(platform.logLines(), Contains("Auto-launching now."));
    EXPECT_FALSE(app->launchController().runInProgress());
    EXPECT_FALSE(app->docController().maps().mapsReady());
    ASSERT_TRUE(platform.drainUntil([&] { return app->launchController().runInProgress(); }, 20s));
    EXPECT_THAT(app->controls().items(outlet::mapSelector), Contains("dm/custom_dm"));
    EXPECT_FALSE(app->docController().documents().autoStartFile());
    EXPECT_EQ(app->controls().text(outlet::manServerName), "Auto-started");

    runUntilQuit();
    struct stat st {};
    EXPECT_NE(::stat((folder + "/main/corvanebrk.cfg").c_str(), &st), 0);
}

// The site holds its answer: the launch begins once the maps are found, the server comes up
// meanwhile, and the offer of another version comes with the answer, during the run.
TEST_F(StartUpE2E, TheAutoStartLaunchDoesNotWaitForTheUpdateCheck) {
    site.reply(versionPath,
               test::okReply("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>corvanebrk</key><string>99.0</string></dict></plist>"));
    site.hold(versionPath);
    prefs.set("autoUpdateCheck", "1");
    platform.answerAlerts({"No"});
    startUp();

    EXPECT_THAT(platform.logLines(), Contains("Auto-launching now."));
    EXPECT_TRUE(app->docController().documents().appLaunchFinished());
    ASSERT_TRUE(platform.drainUntil([&] { return app->launchController().runInProgress(); }, 20s));
    EXPECT_TRUE(app->mainController().checkingForUpdate());

    bool runningBeforeTheAnswer = false;
    std::string statusAtTheOffer;
    platform.whileAlertShows = [&](const AlertRequest& alert) {
        if (alert.kind == AlertKind::updateFound) {
            statusAtTheOffer = app->controls().text(outlet::statusMessage);
        }
    };
    bool released = false;
    runUntilQuit([&] {
        if (!released) {
            runningBeforeTheAnswer = site.waiting(versionPath) == 1;
            site.release();
            released = true;
        }
        return !app->mainController().checkingForUpdate();
    });
    EXPECT_TRUE(runningBeforeTheAnswer);
    EXPECT_EQ(statusAtTheOffer, "The server is running.");
    EXPECT_THAT(platform.alertTitles(), Contains("Software update found"));
}

}  // namespace
}  // namespace corvane
