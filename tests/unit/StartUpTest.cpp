// Start-up and shut-down as sequences over FakePlatform, with a real local web site for
// the update check.
#include "app/AppShell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "FakePlatform.h"
#include "ListedProcessTable.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "common/BuildConfig.h"
#include "common/WebAddresses.h"
#include "process/GameFolderLock.h"

namespace corvane {
namespace {

// Strips blanks at both ends, and leaves tabs and line feeds alone. Text made of blanks alone
// comes out empty: the first erase removes all of it, and the second then starts at npos + 1,
// which is 0.
std::string trimmedText(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The helpers that hold and await the request use this path. It has to equal the one the fixture's
// constructor replies on and the one updateChecked() looks for.
constexpr const char* versionPath = "/version/versioncheck.xml";

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Fixture with a whole application over fakes, not yet started: each test sets up preferences,
// folder and documents first and then calls shell.applicationDidFinishLaunching() itself. The web
// site is a real local server, so anything about the update check has to be waited for by draining
// the platform.
class StartUpTest : public ::testing::Test {
  protected:
    // By default the site publishes the version this build carries, so a check that succeeds has
    // no other version to offer. A test that wants the offer has to replace this reply before
    // start-up.
    StartUpTest() {
        site.reply("/version/versioncheck.xml",
                   test::okReply(std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                             "<key>corvanebrk</key><string>") +
                                 build::versionString + "</string></dict></plist>"));
    }

    // A game folder whose executable is ready, without starting anything.
    std::string readyFolder() {
        // The folder lies inside the test's own temporary directory. A second call in one test
        // gives the same path again: mkdir then fails on the existing folders, its result is
        // ignored, and the executable is written anew.
        const std::string folder = dir.file("game");
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/main").c_str(), 0755);
        // The file has to exist before chmod can give it its execute bits; those bits are what
        // make the executable count as ready.
        test::writeFile(folder + "/mohaab_server", "#!/bin/sh\n");
        ::chmod((folder + "/mohaab_server").c_str(), 0755);
        return folder;
    }

    // A document saved by another Corvane with the server name and bans given.
    std::string document(const std::string& name, const std::string& serverName,
                         std::vector<std::string> bans = {}) {
        // The saving application gets a platform, preferences and clock of its own, so its panels,
        // alerts and stored values don't show up in the fixture's, which the tests inspect
        // afterwards.
        test::FakePlatform otherPlatform;
        MemoryPreferenceStore otherPrefs;
        VirtualClock otherClock;
        CorvaneApp other(otherPlatform, otherClock, otherPrefs);
        other.controls().setText(outlet::serverName, serverName);
        other.docController().banList().setEntries(std::move(bans));
        // The panel's answer is queued before the save, because saveServerConfig() asks for the
        // file name while it runs.
        otherPlatform.answerSavePanels({dir.file(name)});
        EXPECT_TRUE(other.docController().documents().saveServerConfig(true));
        return dir.file(name);
    }

    // The site publishes another version, and holds its answer until released.
    void siteHoldsAnotherVersion() {
        // Replaces the constructor's reply for the same path. Call this before start-up; otherwise
        // the check may already have been answered with the build's own version.
        site.reply(versionPath, test::okReply("<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                              "<dict><key>corvanebrk</key><string>99.0"
                                              "</string></dict></plist>"));
        site.hold(versionPath);
    }
    // Runs main-thread work until exactly one request is held at the site, for at most ten
    // seconds. A true result means the check is under way and unanswered, which makes a following
    // "no alert yet" meaningful.
    bool checkWaitsForTheSite() {
        return platform.drainUntil([&] { return site.waiting(versionPath) == 1; },
                                   std::chrono::seconds(10));
    }
    // Waits until the main controller no longer counts a check as running. That also holds when
    // none was begun, so it says something only after start-up; updateChecked() tells whether the
    // site was really asked.
    bool checkAnswered() {
        return platform.drainUntil([&] { return !app->mainController().checkingForUpdate(); },
                                   std::chrono::seconds(20));
    }

    // Looks through the request targets the site has recorded for an exact match, so a target with
    // a query added to it would not count.
    bool updateChecked() const {
        const auto targets = site.targets();
        return std::find(targets.begin(), targets.end(), "/version/versioncheck.xml") !=
               targets.end();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so what the application is given exists before it and outlives it.
    test::TempDir dir;
    test::LocalHttpServer site;
    // Needs the address of the running site, so it stands below it. It points the program at the
    // local server for as long as the application lives.
    test::ScopedEnv siteEnv{"CORVANE_SITE_ADDRESS", site.address()};
    test::FakePlatform platform;
    MemoryPreferenceStore prefs;
    VirtualClock clock;
    test::ListedProcessTable processes;
    std::unique_ptr<CorvaneApp> app =
        std::make_unique<CorvaneApp>(platform, clock, prefs, processes);
    // The shell and the reference below both refer to the application made above, so a test must
    // not replace or reset app.
    AppShell shell{*app};
    Controls& c = app->controls();
};

// The preference store is empty here, so every value read back afterwards was put there by
// start-up.
TEST_F(StartUpTest, FirstStartStoresTheDefaultsAndChecksForUpdates) {
    shell.applicationDidFinishLaunching();
    // The site is asked off the main thread; start-up has not waited for it.
    EXPECT_TRUE(app->docController().documents().appLaunchFinished());
    // The check ends in main-thread work, so it is drained to its end before preferences, alerts
    // and requests are examined.
    ASSERT_TRUE(checkAnswered());
    EXPECT_EQ(prefs.get("gameAppPath"), "/Applications/Medal of Honor");
    EXPECT_EQ(prefs.get("autoUpdateCheck"), "1");
    // An empty text is stored, which differs from nothing stored: get() would give nullopt for a
    // missing key, and that does not equal "".
    EXPECT_EQ(prefs.get("serverID"), "");
    EXPECT_EQ(c.text(outlet::gameFolder), "/Applications/Medal of Honor");
    EXPECT_EQ(c.integer(outlet::autoUpdateCheck), 1);
    EXPECT_TRUE(updateChecked());
    const auto logs = platform.logLines();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front(), "Corvane (Breakthrough) greets those who are playing Medal of Honor!");
    // The folder is not there: its alert, even with nothing to launch.
    EXPECT_THAT(platform.alertTitles(), Contains("Dedicated server executable missing"));
    // With the executable missing there is nothing to launch, and with no run there is nothing to
    // stop, so both commands are off.
    EXPECT_FALSE(c.enabled(outlet::launchButton));
    EXPECT_FALSE(c.enabled(outlet::stopMenuItem));
    EXPECT_FALSE(app->docController().serverEdited());
    EXPECT_TRUE(app->docController().documents().appLaunchFinished());
    ASSERT_FALSE(platform.icons().empty());
    EXPECT_EQ(platform.icons().back().badgeResource, "");
}

TEST_F(StartUpTest, ARefusedAddressIsLoggedOnceAndTheBuiltInOneUsed) {
    // The value has a line feed in its middle and more text after it. It has to be in the
    // environment before start-up looks at the address.
    test::ScopedEnv list{"CORVANE_MASTER_LIST_ADDRESS", "https://servers.example\nquit"};
    prefs.set("gameAppPath", readyFolder());
    shell.applicationDidFinishLaunching();
    ASSERT_TRUE(checkAnswered());
    // ElementsAre demands exactly these two lines in this order, so a second report of the same
    // variable would fail the test.
    EXPECT_THAT(platform.logLines(),
                ElementsAre("Corvane (Breakthrough) greets those who are playing Medal of Honor!",
                            refusedWebAddressLogLine("CORVANE_MASTER_LIST_ADDRESS")));
    EXPECT_EQ(masterListAddress(), build::masterListAddress);
    EXPECT_TRUE(updateChecked());  // the site's own address was good
}

TEST_F(StartUpTest, AnyStoredUpdateChoiceButOneSwitchesTheCheckOff) {
    // Only the exact text "1" means yes: "1 " with its trailing blank and the empty text switch
    // the check off as "0" does. The same shell is started once for each value.
    for (const char* stored : {"0", "yes", "", "1 "}) {
        prefs.set("autoUpdateCheck", stored);
        prefs.set("gameAppPath", readyFolder());
        shell.applicationDidFinishLaunching();
        EXPECT_EQ(c.integer(outlet::autoUpdateCheck), 0) << stored;
        // Start-up reads the odd value as off but does not tidy it up in the store.
        EXPECT_EQ(prefs.get("autoUpdateCheck"), stored);
    }
    EXPECT_FALSE(updateChecked());
}

TEST_F(StartUpTest, TheStopTimeoutFieldShowsAndStoresOnlyATimeOutInRange) {
    prefs.set("gameAppPath", readyFolder());
    prefs.set("autoUpdateCheck", "0");
    shell.applicationDidFinishLaunching();
    // With nothing stored, the default of 60 seconds is in force and the field shows it.
    EXPECT_EQ(c.text(outlet::serverStopTimeout), "60");  // shown, not stored
    EXPECT_EQ(prefs.get("serverStopTimeout"), std::nullopt);
    struct Case {
        const char* typed;
        const char* shown;
        std::optional<std::string> stored;
    };
    // The cases build on each other. " 90 " is trimmed and stored, so the refused "0", "3601" and
    // "" that follow all go back to 90; then 3600 and 1, the two ends of the range, are accepted.
    for (const Case& t :
         {Case{" 90 ", "90", "90"}, Case{"0", "90", "90"}, Case{"3601", "90", "90"},
          Case{"", "90", "90"}, Case{"3600", "3600", "3600"}, Case{"1", "1", "1"}}) {
        // The platform's count of beeps runs on through the whole test, so each case compares with
        // the count just before it.
        const int beeps = platform.beeps();
        c.setText(outlet::serverStopTimeout, t.typed, Origin::user);
        shell.setStopTimeoutPref();
        EXPECT_EQ(c.text(outlet::serverStopTimeout), t.shown) << t.typed;
        EXPECT_EQ(prefs.get("serverStopTimeout"), t.stored) << t.typed;
        // A refusal beeps and names the range under the field; a value stored clears it.
        const bool refused = trimmedText(t.typed) != t.shown;
        // An entry counts as refused when its trimmed text is not what the field shows afterwards:
        // " 90 " against "90" is accepted, "0" against "90" is refused. This works as long as no
        // refused case in the table types the value in force.
        EXPECT_EQ(platform.beeps() - beeps, refused ? 1 : 0) << t.typed;
        EXPECT_EQ(c.text(outlet::serverStopTimeoutNote), refused ? "From 1 to 3600 seconds." : "")
            << t.typed;
    }
    // The launch controller reads the same preference at the first "quit".
    EXPECT_EQ(app->launchController().serverStopTimeout(), 1);
    // Text that is no number falls back to the default when it is read, even though the field was
    // not involved.
    prefs.set("serverStopTimeout", "junk");
    EXPECT_EQ(app->launchController().serverStopTimeout(), 60);
}

// The console log's limits show what is in force; an entry out of range puts it back.
TEST_F(StartUpTest, TheConsoleLogFieldsShowAndStoreOnlyLimitsInRange) {
    prefs.set("gameAppPath", readyFolder());
    prefs.set("autoUpdateCheck", "0");
    // An unreadable stored limit shows as the default of 200 but stays in the store until a valid
    // entry replaces it.
    prefs.set("consoleLogMegabytes", "junk");
    shell.applicationDidFinishLaunching();
    EXPECT_EQ(c.text(outlet::consoleLogDays), "14");
    EXPECT_EQ(c.text(outlet::consoleLogMegabytes), "200");
    EXPECT_EQ(prefs.get("consoleLogDays"), std::nullopt);
    struct Case {
        Outlet field;
        const char* typed;
        const char* shown;
        std::optional<std::string> stored;
    };
    const auto days = outlet::consoleLogDays;
    const auto megabytes = outlet::consoleLogMegabytes;
    // Each field carries its value from case to case. Days go from 30 to 0 to 36500, the refusals
    // in between returning to 30. For megabytes the refused "0" shows the default 200 while "junk"
    // is still stored; after "1" is accepted, 1048577 and "5 0", with its inner blank, both return
    // to 1.
    for (const Case& t :
         {Case{days, " 30 ", "30", "30"}, Case{days, "-1", "30", "30"},
          Case{days, "36501", "30", "30"}, Case{days, "", "30", "30"}, Case{days, "0", "0", "0"},
          Case{days, "36500", "36500", "36500"}, Case{megabytes, "0", "200", "junk"},
          Case{megabytes, "1", "1", "1"}, Case{megabytes, "1048577", "1", "1"},
          Case{megabytes, "5 0", "1", "1"}, Case{megabytes, "1048576", "1048576", "1048576"}}) {
        // One table serves both fields, so this picks the handler, the preference key, the note
        // and the range text that belong together.
        const bool isDays = t.field == days;
        const int beeps = platform.beeps();
        c.setText(t.field, t.typed, Origin::user);
        if (isDays) {
            shell.setConsoleLogDaysPref();
        } else {
            shell.setConsoleLogMegabytesPref();
        }
        EXPECT_EQ(c.text(t.field), t.shown) << t.field << " " << t.typed;
        EXPECT_EQ(prefs.get(isDays ? "consoleLogDays" : "consoleLogMegabytes"), t.stored)
            << t.field << " " << t.typed;
        const bool refused = trimmedText(t.typed) != t.shown;
        EXPECT_EQ(platform.beeps() - beeps, refused ? 1 : 0) << t.field << " " << t.typed;
        const std::string range = isDays ? "From 0 to 36500 days." : "From 1 to 1048576 megabytes.";
        EXPECT_EQ(c.text(isDays ? outlet::consoleLogDaysNote : outlet::consoleLogMegabytesNote),
                  refused ? range : "")
            << t.field << " " << t.typed;
    }
}

TEST_F(StartUpTest, ARequestedDocumentIsLoadedAtTheEndOfStartUpAndNothingIsLaunched) {
    const std::string doc = document("Friday.corvanebrk", "Friday night");
    prefs.set("gameAppPath", readyFolder());
    prefs.set("autoUpdateCheck", "0");
    // Opened before start-up has run, the document is only kept for later; the next check would
    // fail if it were loaded at once.
    app->docController().documents().applicationOpenFile(doc);
    EXPECT_NE(c.text(outlet::serverName), "Friday night");  // not before start-up
    shell.applicationDidFinishLaunching();
    EXPECT_EQ(c.text(outlet::serverName), "Friday night");
    EXPECT_EQ(c.text(outlet::statusMessage), "The server is ready for launch.");
    // A document without the auto-start name is loaded and the server left ready, so neither the
    // log line nor a run may appear.
    EXPECT_THAT(platform.logLines(), Not(Contains("Auto-launching now.")));
    EXPECT_FALSE(app->launchController().runInProgress());
}

// The site is slow to answer: the named document is there at once with its own bans,
// the administrator works on it, and the answer only brings its question.
TEST_F(StartUpTest, ANamedDocumentIsLoadedAtOnceAndTheCheckAnsweringLaterLeavesItsEdits) {
    // The hold has to be in place before start-up sends its request, or the answer could arrive
    // before the edits below are made.
    siteHoldsAnotherVersion();
    const std::string doc = document("Friday.corvanebrk", "Friday night", {"10.1.2.3", "10.9.8.7"});
    prefs.set("gameAppPath", readyFolder());
    DocumentCommands& documents = app->docController().documents();
    documents.applicationOpenFile(doc);
    shell.applicationDidFinishLaunching();

    EXPECT_EQ(c.text(outlet::serverName), "Friday night");
    EXPECT_EQ(c.text(outlet::representedFile), doc);
    EXPECT_THAT(app->docController().banList().entries(), ElementsAre("10.1.2.3", "10.9.8.7"));
    EXPECT_EQ(c.text(outlet::statusMessage), "The server is ready for launch.");
    EXPECT_TRUE(documents.appLaunchFinished());
    // From here the request is known to be waiting at the site, so the empty list of alerts shows
    // that start-up did not wait for the answer.
    ASSERT_TRUE(checkWaitsForTheSite());
    EXPECT_TRUE(platform.alerts().empty());

    // These edits are made between the loading and the answer. If the answer loaded the document
    // again, the old name and the second ban would come back.
    c.setText(outlet::serverName, "Friday late", Origin::user);
    app->docController().banList().setEntries({"10.1.2.3"});
    // Queued before the release, because the offer is shown while checkAnswered() drains the
    // platform.
    platform.answerAlerts({"No"});
    site.release();
    ASSERT_TRUE(checkAnswered());
    EXPECT_THAT(platform.alertTitles(), ElementsAre("Software update found"));
    EXPECT_EQ(c.text(outlet::serverName), "Friday late");
    EXPECT_EQ(c.text(outlet::representedFile), doc);
    EXPECT_THAT(app->docController().banList().entries(), ElementsAre("10.1.2.3"));
    // The document still counts as changed, so the edits remain to be saved.
    EXPECT_TRUE(documents.documentDiffers());
}

// An answer that comes while start-up's own alert waits (the desktop's dialog runs the
// event loop) is asked after it, once start-up has ended.
TEST_F(StartUpTest, TheOfferOfAnotherVersionWaitsForStartUpsOwnAlerts) {
    siteHoldsAnotherVersion();
    // A folder that does not exist makes start-up raise its own alert, which the callback below
    // needs as its moment to act.
    prefs.set("gameAppPath", dir.file("nothing-here"));
    std::vector<std::string> shown;
    bool finishedAtTheOffer = false;
    platform.whileAlertShows = [&](const AlertRequest& alert) {
        shown.push_back(alert.title);
        // Releasing the site and draining inside this callback lets the answer arrive while the
        // first alert is still open. An offer shown straight from the answer would then appear
        // nested in it, before start-up has finished.
        if (alert.kind == AlertKind::executableMissing) {
            site.release();
            checkAnswered();
        }
        if (alert.kind == AlertKind::updateFound) {
            finishedAtTheOffer = app->docController().documents().appLaunchFinished();
        }
    };
    shell.applicationDidFinishLaunching();
    // Runs whatever start-up left queued, so that a postponed offer is shown before the checks.
    platform.drain();
    EXPECT_THAT(shown, ElementsAre("Dedicated server executable missing", "Software update found"));
    EXPECT_TRUE(finishedAtTheOffer);
}

TEST_F(StartUpTest, AnAutoStartDocumentWithABrokenFolderIsLoadedButNotLaunched) {
    // The file name is what sets this document apart; document() saves it just as it does the
    // Friday ones.
    const std::string doc = document("autostart.corvanebrk", "Auto");
    prefs.set("gameAppPath", dir.file("nothing-here"));
    prefs.set("autoUpdateCheck", "0");
    app->docController().documents().applicationOpenFile(doc);
    shell.applicationDidFinishLaunching();
    EXPECT_EQ(c.text(outlet::serverName), "Auto");
    EXPECT_THAT(platform.alertTitles(), Contains("Dedicated server executable missing"));
    EXPECT_THAT(platform.logLines(), Not(Contains("Auto-launching now.")));
    EXPECT_FALSE(app->launchController().runInProgress());
}

// Here the name is spelt with capitals and still counts as an auto-start file. The launch belongs
// to start-up, so opening the same kind of document later loads it and starts nothing.
TEST_F(StartUpTest, AnAutoStartDocumentOpenedAfterStartUpIsNotLaunched) {
    const std::string doc = document("AutoStart.corvanebrk", "Later");
    prefs.set("gameAppPath", readyFolder());
    prefs.set("autoUpdateCheck", "0");
    shell.applicationDidFinishLaunching();
    app->docController().documents().applicationOpenFile(doc);
    EXPECT_EQ(c.text(outlet::serverName), "Later");
    EXPECT_TRUE(app->docController().documents().autoStartFile());
    EXPECT_FALSE(app->launchController().runInProgress());
}

TEST_F(StartUpTest, AGameFolderGivenForTheRunIsNotStored) {
    prefs.set("gameAppPath", "/stored");
    StartUpOptions options;
    // No update preference is stored, and the default would be to check, so it is this option that
    // keeps the site from being asked.
    options.runUpdateCheck = false;
    options.gameFolder = readyFolder();
    shell.applicationDidFinishLaunching(options);
    EXPECT_EQ(c.text(outlet::gameFolder), *options.gameFolder);
    // The folder given for the run shows in the field while the preference keeps its old value for
    // the next start.
    EXPECT_EQ(prefs.get("gameAppPath"), "/stored");
    EXPECT_FALSE(updateChecked());
}

// The file is removed only while this program holds the folder's lock: an idle desktop
// leaves a headless run's file where it is.
TEST_F(StartUpTest, ShutDownAsksFirstThenRemovesOnlyItsOwnRunsConfigurationFile) {
    const std::string folder = readyFolder();
    prefs.set("gameAppPath", folder);
    prefs.set("autoUpdateCheck", "0");
    shell.applicationDidFinishLaunching();
    // Written after start-up, so the shut-down calls below are what decide whether it stays.
    test::writeFile(folder + "/main/corvanebrk.cfg", "set x 1\n");

    c.setText(outlet::serverName, "changed");
    // "Yes" asks for a save, and the cancelled panel then leaves the change unsaved, so the
    // question returns false and the program must not end. Answering "No" gives up the change and
    // returns true.
    platform.answerAlerts({"Yes"});
    platform.answerSavePanels({std::nullopt});  // the save panel is cancelled
    // The desktop's question before it ends.
    EXPECT_FALSE(app->docController().documents().checkForChangedDocument());
    platform.answerAlerts({"No"});
    EXPECT_TRUE(app->docController().documents().checkForChangedDocument());

    shell.applicationWillTerminate();
    struct stat st {};
    // This session does not hold the folder's lock yet, so the first shut-down has to leave the
    // file alone; stat gives 0 while it exists.
    EXPECT_EQ(::stat((folder + "/main/corvanebrk.cfg").c_str(), &st), 0);
    EXPECT_EQ(platform.icons().back().badgeResource, "");

    // Taking the lock succeeds only if nobody holds it, which also confirms that neither start-up
    // nor the first shut-down kept it.
    LockAttempt held = takeGameFolderLock(folder);
    ASSERT_EQ(held.outcome, LockAttempt::Outcome::taken);
    // The session becomes the owner of the lock, as it would be for a run of its own, and the
    // second shut-down may therefore remove the file.
    app->launchController().session().holdFolderLock(std::move(held.lock));
    shell.applicationWillTerminate();
    EXPECT_NE(::stat((folder + "/main/corvanebrk.cfg").c_str(), &st), 0);
}

// Runs without start-up: the handler reads the check box as it stands, so the control is set first
// and the handler called after it.
TEST_F(StartUpTest, ThePreferencesCheckBoxIsStoredAsOneOrZero) {
    c.setInteger(outlet::autoUpdateCheck, 0);
    shell.setCheckForUpdatePref();
    EXPECT_EQ(prefs.get("autoUpdateCheck"), "0");
    c.setInteger(outlet::autoUpdateCheck, 1);
    shell.setCheckForUpdatePref();
    EXPECT_EQ(prefs.get("autoUpdateCheck"), "1");
    shell.showPrefs();
    EXPECT_TRUE(c.visible(outlet::prefsPanel));
}

}  // namespace
}  // namespace corvane
