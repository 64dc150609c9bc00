// A whole supervised run against the stand-in server, over real pipes and a scaled clock:
// polls, a kick, a ban and its auto-kick, map and bots changes, and Quit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakePlatform.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class SupervisionE2E : public ::testing::TestWithParam<int> {
  protected:
    SupervisionE2E() {
        test::makeStandinGameFolder(dir.path());
        controls().setText(outlet::gameFolder, dir.path());
        controls().setText(outlet::mapRotation, "obj/mp_palermo_obj dm/mohdm1");
        controls().setText(outlet::availableMapList, "obj/mp_palermo_obj dm/mohdm1");
        controls().setText(outlet::botsLabel, "2");
        controls().setInteger(outlet::enableServMess, 0);
        setenv("STANDIN_LOG", log.c_str(), 1);
        setenv("STANDIN_HUMANS", "3", 1);
        setenv("STANDIN_STEP_MS", "0", 1);
        setenv("STANDIN_MAP_DELAY_MS", "0", 1);
        setenv("STANDIN_IGNORE_QUIT", std::to_string(GetParam()).c_str(), 1);
    }
    ~SupervisionE2E() override {
        if (auto& task = app->launchController().session().myTask) task->terminate();
        for (const char* v : {"STANDIN_LOG", "STANDIN_HUMANS", "STANDIN_STEP_MS",
                              "STANDIN_MAP_DELAY_MS", "STANDIN_IGNORE_QUIT"}) {
            unsetenv(v);
        }
    }
    Controls& controls() { return app->controls(); }
    LaunchController& launch() { return app->launchController(); }

    // This thread is the main thread: it runs the posted work while it waits.
    template <typename F>
    bool pumpUntil(F done, std::chrono::seconds timeout = 20s) {
        return platform.drainUntil(done, timeout);
    }
    // The lines the stand-in received, without their time stamps.
    std::vector<std::string> received() {
        std::vector<std::string> lines;
        for (const std::string& l : splitKeepingEmpty(test::readFile(log), "\n")) {
            if (l.size() > 13) lines.push_back(l.substr(13));
        }
        return lines;
    }
    bool receivedLine(const std::string& line) {
        const auto lines = received();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Selects the listed row of the address, as the administrator clicks it.
    void select(const std::string& address) {
        const auto rows = controls().rows(outlet::playerTable);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i][4] == address) {
                controls().setSelection(outlet::playerTable, {static_cast<int>(i)}, Origin::user);
                return;
            }
        }
        FAIL() << "no row for " << address;
    }

    test::TempDir dir;
    std::string log = dir.file("received.log");
    test::FakePlatform platform;
    ScaledClock clock{50.0};
    MemoryPreferenceStore preferences;
    std::unique_ptr<CorvaneApp> app = std::make_unique<CorvaneApp>(platform, clock, preferences);
};

TEST_P(SupervisionE2E, KickBanAutoKickMapBotsAndQuit) {
    std::vector<std::string> foldedBack;
    // Stands in for the ban-list side's fold-back: the string form back into the list.
    launch().getBanlistFromBanlistString = [&] {
        foldedBack = splitWords(controls().text(outlet::bannedListString));
        controls().setInteger(outlet::serverEdited, 1);
    };
    launch().launchGame();
    // The session's table comes first; the rows the administrator clicks follow it on the
    // main thread.
    ASSERT_TRUE(pumpUntil([&] {
        return launch().session().playerArray().size() == 5 &&
               controls().rows(outlet::playerTable).size() == 5;
    })) << controls().text(outlet::theText);
    EXPECT_TRUE(receivedLine("status"));
    std::vector<PlayerRow> humans;
    for (const PlayerRow& r : launch().session().playerArray()) {
        if (!r.isBot()) humans.push_back(r);
    }
    ASSERT_EQ(humans.size(), 3u);
    const PlayerRow kicked = humans[0], banned = humans[1];
    const std::string kickedSlot = std::to_string(std::stoi(kicked.num));
    const std::string bannedSlot = std::to_string(std::stoi(banned.num));

    select(kicked.address);
    launch().actions().manKickPlayer();
    // The window goes on at once; the writer sends the two lines in order.
    ASSERT_TRUE(pumpUntil([&] { return receivedLine("clientkick " + kickedSlot); }));
    EXPECT_TRUE(receivedLine("say ---- The admin is kicking " + kicked.name + "..."));

    select(banned.address);
    platform.answerAlerts({"OK"});
    launch().actions().manBanPlayer();
    ASSERT_THAT(platform.alertTitles(),
                ::testing::Contains("This IP (" + banned.address + ") will be banned"));
    EXPECT_EQ(controls().text(outlet::bannedListString), banned.address);
    EXPECT_TRUE(launch().session().banListChanged);
    // Not kicked by the ban itself: by the next auto-kick pass.
    EXPECT_FALSE(receivedLine("clientkick " + bannedSlot));
    ASSERT_TRUE(pumpUntil([&] {
        return receivedLine("say ---- " + banned.name + " is AUTO-KICKED because " +
                            banned.address + " is a banned IP address.") &&
               receivedLine("clientkick " + bannedSlot);
    }));

    // Read live: from here on the poll steps send only "status", so the admin's lines
    // stand together in the log.
    controls().setInteger(outlet::leadMessEnabled, 0);
    ASSERT_TRUE(pumpUntil([&] { return received().back() == "status"; }));
    controls().setInteger(outlet::mapSelector, 2, Origin::user);
    launch().changeMapButtonControl();
    EXPECT_TRUE(controls().enabled(outlet::mapSelectorButton));
    EXPECT_TRUE(controls().enabled(outlet::mapMenuItem));
    launch().actions().changeMap();
    controls().setText(outlet::manSetBotsLabel, "3", Origin::user);
    launch().actions().changeBotsAmount();
    EXPECT_EQ(controls().text(outlet::botsLabel), "3");
    ASSERT_TRUE(pumpUntil([&] { return receivedLine("set bot_minplayers 3"); }));
    const auto lines = received();
    const auto mapAt =
        std::find(lines.begin(), lines.end(), "say ---- The admin is changing the current map...");
    ASSERT_NE(mapAt, lines.end());
    EXPECT_THAT(
        std::vector<std::string>(mapAt, mapAt + 4),
        ::testing::ElementsAre("say ---- The admin is changing the current map...", "map dm/mohdm1",
                               "say ---- The admin has changed the number of bots to 3...",
                               "set bot_minplayers 3"));

    ASSERT_TRUE(pumpUntil([&] { return controls().text(outlet::manCurrentMap) == "dm/mohdm1"; }));
    platform.answerAlerts({"OK"});
    EXPECT_TRUE(launch().actions().quitGame());
    EXPECT_EQ(platform.alertTitles().back(), "There are players connected");
    ASSERT_TRUE(pumpUntil([&] { return !launch().runInProgress(); }));

    // After the notice nothing but "quit", once per tick until the stand-in obeyed (a poll
    // step already under way may still finish its "status").
    const auto all = received();
    const auto notice =
        std::find(all.begin(), all.end(), "say ---- The admin is quitting the server...");
    ASSERT_NE(notice, all.end());
    const auto firstQuit = std::find(notice, all.end(), "quit");
    EXPECT_TRUE(std::all_of(notice + 1, firstQuit, [](const auto& l) { return l == "status"; }));
    EXPECT_EQ(std::vector<std::string>(firstQuit, all.end()),
              std::vector<std::string>(static_cast<std::size_t>(GetParam() + 1), "quit"));
    EXPECT_NE(controls().text(outlet::theText).find("Server quits."), std::string::npos);

    EXPECT_FALSE(std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
    EXPECT_EQ(controls().text(outlet::statusMessage), "The server is not running.");
    EXPECT_TRUE(controls().enabled(outlet::launchButton));
    EXPECT_FALSE(controls().enabled(outlet::stopMenuItem));
    EXPECT_FALSE(controls().enabled(outlet::manQuitButton));
    EXPECT_TRUE(controls().visible(outlet::mainWindow));
    EXPECT_FALSE(controls().visible(outlet::managementWindow));
    EXPECT_THAT(foldedBack, ::testing::ElementsAre(banned.address));
    EXPECT_EQ(controls().integer(outlet::serverEdited), 1);
}

INSTANTIATE_TEST_SUITE_P(QuitsIgnored, SupervisionE2E, ::testing::Values(0, 3));

}  // namespace
}  // namespace corvane
