// The demo that scripts/run starts, made by scripts/make-demo and run with the real
// stand-in: a run nobody edited leaves nothing to save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "FakePlatform.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The script writes a fresh demo into a temporary folder, the app loads its document, and one
// launch and quit go through the controllers on this thread. The edited check before the launch
// sets the baseline: whatever turns up after the run must come from the run or from setting the
// game folder.
TEST(DemoE2E, ARunNobodyEditedLeavesNothingToSave) {
    test::TempDir dir;
    const std::string demo = dir.file("demo");
    // The single quotes keep a path with spaces as one shell word.
    const std::string make = std::string("'") + CORVANE_SOURCE_DIR + "/scripts/make-demo' '" +
                             CORVANE_BUILD_DIR + "' '" + demo + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ::setenv("STANDIN_MAP_DELAY_MS", "0", 1);

    test::FakePlatform platform;
    MemoryPreferenceStore preferences;
    ScaledClock clock(50.0);
    CorvaneApp app(platform, clock, preferences);
    DocumentCommands& documents = app.docController().documents();
    documents.loadServerConfig(demo + "/documents/demo.corvanebrk");
    ASSERT_EQ(app.controls().text(outlet::serverName), "Corvane demo server");
    ASSERT_FALSE(documents.checkDocumentEdited());
    // The folder is set after the document is loaded, so the checks at the end also prove that
    // choosing it does not count as an edit.
    app.controls().setText(outlet::gameFolder, demo + "/game");
    ASSERT_TRUE(app.gameFolderCheck().checkCurrentGameFolder());

    app.launchController().launchGame();
    ASSERT_TRUE(platform.drainUntil(
        [&] { return app.launchController().session().gameIsRunning.load(); }, 20s));
    app.launchController().actions().quitGame(false);
    ASSERT_TRUE(platform.drainUntil([&] { return !app.launchController().runInProgress(); }, 30s));

    // An empty list of alert titles shows that nothing asked the user to save.
    EXPECT_FALSE(documents.checkDocumentEdited());
    EXPECT_TRUE(documents.checkForChangedDocument());
    EXPECT_THAT(platform.alertTitles(), ::testing::IsEmpty());
    if (auto& task = app.launchController().session().myTask) task->terminate();
    ::unsetenv("STANDIN_MAP_DELAY_MS");
}

}  // namespace
}  // namespace corvane
