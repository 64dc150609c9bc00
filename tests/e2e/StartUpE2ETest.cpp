// Start-up with the auto-start document and a ready folder launches the real stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "LaunchInternals.h"
#include "MapArchives.h"
#include "ScopedEnv.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/AppShell.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;

// The launch fills the map menu from the available maps: it waits for their discovery.
TEST(StartUpE2E, TheAutoStartDocumentIsLaunchedOnceTheMapsAreFound) {
    test::TempDir dir;
    const std::string folder = dir.file("game");
    test::makeStandinGameFolder(folder);
    test::makeMapArchive(folder + "/main/custom.pk3", {"maps/dm/custom_dm.bsp"});
    test::TempDir cache;
    test::ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path()};
    ::setenv("STANDIN_MAP_DELAY_MS", "0", 1);

    std::string doc;
    {
        test::FakePlatform platform;
        MemoryPreferenceStore prefs;
        VirtualClock clock;
        CorvaneApp writer(platform, clock, prefs);
        writer.controls().setText(outlet::serverName, "Auto-started");
        platform.answerSavePanels({dir.file("Weekend AutoStart.corvanebrk")});
        ASSERT_TRUE(writer.docController().documents().saveServerConfig(true));
        doc = dir.file("Weekend AutoStart.corvanebrk");
    }

    test::FakePlatform platform;
    MemoryPreferenceStore prefs;
    prefs.set("gameAppPath", folder);
    prefs.set("autoUpdateCheck", "0");
    ScaledClock clock(50.0);
    auto app = std::make_unique<CorvaneApp>(platform, clock, prefs);
    AppShell shell(*app);
    app->docController().documents().applicationOpenFile(doc);
    shell.applicationDidFinishLaunching();

    EXPECT_THAT(platform.logLines(), Contains("Auto-launching now."));
    EXPECT_FALSE(app->launchController().runInProgress());
    EXPECT_FALSE(app->docController().maps().mapsReady());
    ASSERT_TRUE(platform.drainUntil([&] { return app->launchController().runInProgress(); }, 20s));
    EXPECT_THAT(app->controls().items(outlet::mapSelector), Contains("dm/custom_dm"));
    EXPECT_FALSE(app->docController().documents().autoStartFile());
    EXPECT_EQ(app->controls().text(outlet::manServerName), "Auto-started");

    // End the run as the administrator's raw "/quit" would, and let it shut down.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool sent = false;
    while (app->launchController().runInProgress() && std::chrono::steady_clock::now() < deadline) {
        platform.drain();
        if (!sent && app->controls().text(outlet::statusMessage) == "The server is running.") {
            LaunchInternals::console(app->launchController()).talkToServer("quit");
            sent = true;
        }
        std::this_thread::sleep_for(5ms);
    }
    platform.drain();
    EXPECT_FALSE(app->launchController().runInProgress());
    struct stat st {};
    EXPECT_NE(::stat((folder + "/main/corvanebrk.cfg").c_str(), &st), 0);
    if (auto& task = app->launchController().session().myTask) task->terminate();
    ::unsetenv("STANDIN_MAP_DELAY_MS");
}

}  // namespace
}  // namespace corvane
