// The recovery copies that a run ended by a signal leaves, at the next start: which are
// offered, the three answers, and opening a copy by any way, on real files.
#include "document/RecoveryCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "FakePlatform.h"
#include "ListedProcessTable.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "document/DocumentFile.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 2027-01-03 22:58:30 UTC.
constexpr std::time_t copyTime = 1799017110;

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Sets access and modification time to a whole second with no nanoseconds, so a document and its
// copy can be made exactly equal in age or one second apart. A failed ASSERT returns from this
// helper alone: the calling test goes on, marked as failed.
void setModified(const std::string& path, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Reads the name back from the file on disk, not from the open document, so a test can tell what
// was really saved. An unreadable file and a missing key give different bracketed texts, which
// show up in the failed comparison.
std::string serverNameIn(const std::string& path) {
    const auto contents = readDocumentFile(path);
    if (!contents) return "(unreadable)";
    const auto name = contents->strings.find("serverName");
    return name == contents->strings.end() ? "(none)" : name->second;
}

// One temporary folder holds the documents, the state folder and the game folder. Tests make a
// copy with stoppedWithChanges(), set the file ages, then call start() and look at the questions
// asked, the open document and the files left behind.
class RecoveryCopyTest : public ::testing::Test {
  protected:
    // The members are built before this body runs, so TZ already says UTC and tzset() makes the C
    // library take it up. The questions show a local time, and the expected texts are written for
    // UTC.
    RecoveryCopyTest() {
        ::tzset();
        const std::string game = dir.file("game");
        std::filesystem::create_directories(game + "/main");
        test::writeFile(game + "/mohaab_server", "#!/bin/sh\n");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        // start() fails the test on an alert that is not about a recovery copy, so the update
        // check is kept out of the start.
        options.runUpdateCheck = false;
        options.gameFolder = game;
    }
    ~RecoveryCopyTest() override { ::tzset(); }

    // A document saved with the server name given.
    std::string document(const std::string& name, const std::string& serverName) {
        DocumentContents contents;
        contents.strings = {{std::string(versionKey), build::versionString},
                            {"serverName", serverName}};
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeDocumentFile(path, contents));
        return path;
    }

    // What a run with the document open (none: an untitled one) leaves when a signal ends
    // it with the server name changed: the copy, written at copyTime.
    std::string stoppedWithChanges(const std::string& path, const std::string& changedName) {
        // The stopped run is a second program with a platform and clock of its own, so its alerts
        // and posted work do not mix with those of the program under test. It shares prefs and the
        // state folder, and afterwards the copy stands in the tested program's Open Recent list
        // too.
        test::FakePlatform previousPlatform;
        VirtualClock previousClock;
        CorvaneApp previous(previousPlatform, previousClock, prefs, processes);
        DocumentCommands& docs = previous.docController().documents();
        if (!path.empty()) docs.loadServerConfig(path);
        previous.controls().setText(outlet::serverName, changedName);
        const std::string copy = docs.keepUnsavedChanges().value_or("");
        EXPECT_FALSE(copy.empty());
        // Without a copy the returned path is empty; the expectation above has then failed
        // already, and there is no file whose time could be set.
        if (!copy.empty()) setModified(copy, copyTime);
        return copy;
    }

    // The next start, its posted work run; answers the questions it asked.
    std::vector<std::string> start(std::vector<std::string> answers = {}) {
        // The answers must be queued first, because the questions come up while the posted work
        // runs in drain(), before this method gets control back.
        platform.answerAlerts(std::move(answers));
        // The platform outlives startAgain() and its list of alerts keeps growing. Remembering the
        // old size makes the result hold the questions of this start alone: after one earlier
        // question, reading begins at index 1.
        const std::size_t before = platform.alerts().size();
        shell->applicationDidFinishLaunching(options);
        platform.drain();
        std::vector<std::string> asked;
        const auto alerts = platform.alerts();
        for (std::size_t i = before; i < alerts.size(); ++i) {
            EXPECT_EQ(alerts[i].request.kind, AlertKind::recoveryCopyFound)
                << alerts[i].request.title;
            asked.push_back(alerts[i].request.message);
        }
        return asked;
    }

    // A later start of a program of its own.
    std::vector<std::string> startAgain(std::vector<std::string> answers = {}) {
        // The shell was built on a reference to the app, so it has to go before the app is
        // replaced. The platform, clock, prefs and files stay, as they would between two starts on
        // one machine.
        shell.reset();
        app = std::make_unique<CorvaneApp>(platform, clock, prefs, processes);
        shell = std::make_unique<AppShell>(*app);
        return start(std::move(answers));
    }

    DocumentCommands& docs() { return app->docController().documents(); }
    std::string serverName() { return app->controls().text(outlet::serverName); }
    bool edited() { return app->docController().serverEdited(); }

    // The order of these members matters. The state folder's path is taken from dir, the app is
    // built on the platform, clock, prefs and processes above it, and the shell on the app.
    // Destruction runs the other way, so the shell goes before the app and the app before what it
    // refers to.
    test::TempDir dir;
    test::ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
    test::ScopedEnv zone{"TZ", "UTC"};
    test::FakePlatform platform;
    MemoryPreferenceStore prefs;
    VirtualClock clock;
    test::ListedProcessTable processes;
    StartUpOptions options;
    std::unique_ptr<CorvaneApp> app =
        std::make_unique<CorvaneApp>(platform, clock, prefs, processes);
    std::unique_ptr<AppShell> shell = std::make_unique<AppShell>(*app);
};

// The time is copyTime cut to the minute: 22:58:30 reads 22:58. The table of cases below keeps a
// pointer into this string, which holds because the string is const and lasts as long as the
// program.
const std::string weekendQuestion =
    "Unsaved changes of Weekend.corvanebrk from 2027-01-03 22:58 were kept when Corvane was "
    "stopped.";

struct OfferCase {
    const char* what;
    bool saved;             // the document has a file
    // Negative when the document was changed after the copy: -60 puts its time at copyTime + 60.
    // Without a saved document the value is not used.
    int documentAge;        // seconds the document is older than the copy
    bool documentRemoved;   // removed after the copy was written
    bool besideImpossible;  // the copy cannot be written beside the document
    const char* question;   // empty: none
};

class WhichCopiesAreOffered : public RecoveryCopyTest,
                              public ::testing::WithParamInterface<OfferCase> {};

TEST_P(WhichCopiesAreOffered, OnlyACopyNewerThanItsDocumentOnce) {
    const OfferCase& t = GetParam();
    std::string path;
    if (t.saved) {
        path = document("Weekend.corvanebrk", "Weekend");
        docs().recentDocuments().add(path);
        // A folder where the copy would go: it goes to the state folder instead.
        if (t.besideImpossible) std::filesystem::create_directory(path + ".recovered");
    }
    // The copy now carries copyTime, and the document's time is set relative to it afterwards. The
    // order also lets the document be loaded before one of the cases removes it.
    const std::string copy = stoppedWithChanges(path, "Changed");
    if (t.saved) {
        // Compares two truth values: the copy lies beside the document exactly when no folder
        // blocks that path.
        EXPECT_EQ(copy == path + ".recovered", !t.besideImpossible);
        // An age of 1 gives copyTime - 1, so the copy is newer and is offered; 0 makes both equal
        // and -60 makes the document newer, and neither brings a question. The time is set before
        // the removal, since setting it needs the file to exist.
        setModified(path, copyTime - t.documentAge);
        if (t.documentRemoved) std::filesystem::remove(path);
    }
    // The copy is both in Open Recent and beside a recent document: one question.
    const std::vector<std::string> asked = start({"Later"});
    if (*t.question) {
        EXPECT_THAT(asked, ElementsAre(t.question));
    } else {
        EXPECT_THAT(asked, IsEmpty());
    }
    // Holds for the cases without a question too: a copy that is not offered stays on disk, and
    // nothing is opened in its place.
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(docs().currentFileName(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhichCopiesAreOffered,
    ::testing::Values(
        OfferCase{"newer", true, 3600, false, false, weekendQuestion.c_str()},
        OfferCase{"a second newer", true, 1, false, false, weekendQuestion.c_str()},
        OfferCase{"as old", true, 0, false, false, ""},
        OfferCase{"older", true, -60, false, false, ""},
        OfferCase{"document gone", true, 3600, true, false, weekendQuestion.c_str()},
        OfferCase{"in the state folder", true, 3600, false, true, weekendQuestion.c_str()},
        OfferCase{"untitled", false, 0, false, false,
                  "Unsaved changes of an untitled document from 2027-01-03 22:58 were kept when "
                  "Corvane was stopped."}),
    [](const auto& info) {
        // Test names may not contain spaces, so "a second newer" becomes a_second_newer.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(RecoveryCopyTest, RestoreOpensTheDocumentModifiedAndSaveWritesTheOriginalAndRemovesTheCopy) {
    const std::string path = document("Weekend.corvanebrk", "Weekend");
    docs().recentDocuments().add(path);
    const std::string copy = stoppedWithChanges(path, "Changed");
    // document() leaves the file with the time of the real clock. Without this line, whether the
    // copy counts as newer than the document would depend on the day the test runs.
    setModified(path, copyTime - 3600);

    EXPECT_THAT(start({"Restore"}), ElementsAre(weekendQuestion));
    EXPECT_EQ(docs().currentFileName(), path);
    EXPECT_EQ(app->controls().text(outlet::representedFile), path);
    EXPECT_EQ(app->controls().title(outlet::mainWindow), "Weekend.corvanebrk");
    EXPECT_EQ(serverName(), "Changed");
    EXPECT_TRUE(edited());
    EXPECT_EQ(serverNameIn(path), "Weekend");  // nothing written yet
    EXPECT_TRUE(exists(copy));
    // The copy has left Open Recent although its file is still there until the save; the document
    // stands in the list once.
    EXPECT_THAT(docs().recentDocuments().list(), ElementsAre(path));

    EXPECT_TRUE(docs().saveFile());
    EXPECT_TRUE(platform.savePanels().empty());
    EXPECT_EQ(serverNameIn(path), "Changed");
    EXPECT_FALSE(exists(copy));
    EXPECT_FALSE(edited());
    EXPECT_THAT(startAgain(), IsEmpty());
}

TEST_F(RecoveryCopyTest, ACopyInTheStateFolderIsRestoredIntoItsDocument) {
    const std::string path = document("Weekend.corvanebrk", "Weekend");
    docs().recentDocuments().add(path);
    std::filesystem::create_directory(path + ".recovered");
    const std::string copy = stoppedWithChanges(path, "Changed");
    // Makes sure the blocked path really sent the copy to the state folder. From there the copy's
    // own location does not lead to the document, yet the restore below must come back to the
    // document's path.
    ASSERT_EQ(copy, dir.file("state") + "/corvane/Weekend.corvanebrk.recovered");
    setModified(path, copyTime - 3600);

    EXPECT_THAT(start({"Restore"}), ElementsAre(weekendQuestion));
    EXPECT_EQ(docs().currentFileName(), path);
    EXPECT_EQ(serverName(), "Changed");
    EXPECT_TRUE(docs().saveFile());
    EXPECT_EQ(serverNameIn(path), "Changed");
    EXPECT_FALSE(exists(copy));
}

TEST_F(RecoveryCopyTest, RestoreOfAnUntitledCopyGivesAnUntitledModifiedDocument) {
    const std::string copy = stoppedWithChanges("", "Changed");
    ASSERT_EQ(copy, dir.file("state") + "/corvane/Untitled.corvanebrk.recovered");

    EXPECT_EQ(start({"Restore"}).size(), 1u);
    EXPECT_EQ(docs().currentFileName(), "");
    EXPECT_EQ(app->controls().text(outlet::representedFile), "");
    EXPECT_EQ(app->controls().title(outlet::mainWindow), std::string(mainWindowTitle));
    EXPECT_EQ(serverName(), "Changed");
    EXPECT_TRUE(edited());
    EXPECT_TRUE(exists(copy));

    // Save asks for a name, as for any untitled document.
    const std::string named = dir.file("Named.corvanebrk");
    platform.answerSavePanels({named});
    EXPECT_TRUE(docs().saveFile());
    EXPECT_EQ(platform.savePanels().size(), 1u);
    EXPECT_EQ(serverNameIn(named), "Changed");
    // The copy goes even though the save went to a new name: the changes are now kept in that
    // file.
    EXPECT_FALSE(exists(copy));
}

TEST_F(RecoveryCopyTest, DiscardRemovesTheCopyAndOpensNothing) {
    const std::string path = document("Weekend.corvanebrk", "Weekend");
    docs().recentDocuments().add(path);
    const std::string copy = stoppedWithChanges(path, "Changed");
    setModified(path, copyTime - 3600);

    EXPECT_THAT(start({"Discard"}), ElementsAre(weekendQuestion));
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(serverNameIn(path), "Weekend");
    EXPECT_EQ(docs().currentFileName(), "");
    EXPECT_NE(serverName(), "Changed");
    EXPECT_FALSE(edited());
    // Discarding takes the copy out of Open Recent as well as off the disk, and leaves the
    // document's own entry alone.
    EXPECT_THAT(docs().recentDocuments().list(), ElementsAre(path));
    EXPECT_THAT(startAgain(), IsEmpty());
}

TEST_F(RecoveryCopyTest, LaterLeavesEverythingAndAsksAgainAtTheNextStart) {
    const std::string copy = stoppedWithChanges("", "Changed");
    EXPECT_EQ(start({"Later"}).size(), 1u);
    EXPECT_TRUE(exists(copy));
    EXPECT_NE(serverName(), "Changed");
    EXPECT_FALSE(edited());
    EXPECT_THAT(docs().recentDocuments().list(), ElementsAre(copy));
    // Asked once per start: the questions were not posted again.
    platform.drain();
    EXPECT_EQ(platform.alerts().size(), 1u);
    // The platform still holds the first alert, but start() counts from there, so 1 means that the
    // new program asked once more.
    EXPECT_EQ(startAgain({"Later"}).size(), 1u);
}

TEST_F(RecoveryCopyTest, NoToTheSavePromptAfterARestoreDiscardsTheCopyAndCancelKeepsIt) {
    const std::string path = document("Weekend.corvanebrk", "Weekend");
    docs().recentDocuments().add(path);
    const std::string copy = stoppedWithChanges(path, "Changed");
    setModified(path, copyTime - 3600);
    start({"Restore"});
    ASSERT_EQ(docs().currentFileName(), path);

    // The restored document counts as edited, so the check has to ask. Cancel returns false and
    // changes nothing, which lets the same prompt be raised again for No.
    platform.answerAlerts({"Cancel"});
    EXPECT_FALSE(docs().checkForChangedDocument());
    EXPECT_TRUE(exists(copy));
    platform.answerAlerts({"No"});
    EXPECT_TRUE(docs().checkForChangedDocument());
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(serverNameIn(path), "Weekend");
}

TEST_F(RecoveryCopyTest, SeveralCopiesAreAskedNewestFirstUntilOneIsRestored) {
    const std::string older = document("Older.corvanebrk", "Older");
    const std::string newer = document("Newer.corvanebrk", "Newer");
    docs().recentDocuments().add(older);
    docs().recentDocuments().add(newer);
    const std::string olderCopy = stoppedWithChanges(older, "Older changed");
    const std::string newerCopy = stoppedWithChanges(newer, "Newer changed");
    // Moves the older pair back a day: its copy to 2027-01-02 22:58 and its document a day before
    // that. The newer copy keeps copyTime and its document gets the day before, so both copies are
    // newer than their documents and both are offered.
    setModified(olderCopy, copyTime - 86400);
    setModified(older, copyTime - 2 * 86400);
    setModified(newer, copyTime - 86400);

    const auto both = start({"Later", "Later"});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_THAT(both[0], ::testing::HasSubstr("Newer.corvanebrk from 2027-01-03 22:58"));
    EXPECT_THAT(both[1], ::testing::HasSubstr("Older.corvanebrk from 2027-01-02 22:58"));

    // A restore fills the one window: the other copy waits for the next start.
    EXPECT_EQ(startAgain({"Restore"}).size(), 1u);
    EXPECT_EQ(docs().currentFileName(), newer);
    EXPECT_TRUE(exists(olderCopy));
    // Saving removes the newer copy, so the next start has just the older one to ask about.
    EXPECT_TRUE(docs().saveFile());
    EXPECT_EQ(startAgain({"Discard"}).size(), 1u);
    EXPECT_FALSE(exists(olderCopy));
    EXPECT_FALSE(exists(newerCopy));
}

TEST_F(RecoveryCopyTest, TheQuestionsWaitWhileADocumentCannotBeOpened) {
    const std::string copy = stoppedWithChanges("", "Changed");
    // As a run does, the auto-start launch's included.
    app->controls().setEnabled(outlet::fileOpenMenuItem, false);
    EXPECT_THAT(start(), IsEmpty());
    // Enabling another control must not release the waiting questions; they depend on the Open
    // menu item.
    app->controls().setEnabled(outlet::launchButton, true);
    platform.drain();
    EXPECT_TRUE(platform.alerts().empty());
    // Queued before Open is enabled, because the question appears in the drain() that follows.
    platform.answerAlerts({"Later"});
    app->controls().setEnabled(outlet::fileOpenMenuItem, true);
    platform.drain();
    ASSERT_EQ(platform.alerts().size(), 1u);
    EXPECT_EQ(platform.alerts()[0].request.kind, AlertKind::recoveryCopyFound);
    // Once: Open going away and back asks no more.
    app->controls().setEnabled(outlet::fileOpenMenuItem, false);
    app->controls().setEnabled(outlet::fileOpenMenuItem, true);
    platform.drain();
    EXPECT_EQ(platform.alerts().size(), 1u);
}

TEST_F(RecoveryCopyTest, TheHeadlessStartAsksNothing) {
    stoppedWithChanges("", "Changed");
    // The untitled copy left above would bring a question at an ordinary start, so the silence
    // comes from this option.
    options.offerRecoveryCopies = false;
    EXPECT_THAT(start(), IsEmpty());
}

// Open Recent, the Open panel and the command line: a copy is restored, never made the
// document.
enum class Way { openRecent, openPanel, commandLine };

class OpeningACopy : public RecoveryCopyTest, public ::testing::WithParamInterface<Way> {};

TEST_P(OpeningACopy, RestoresItIntoItsDocument) {
    const std::string path = document("Weekend.corvanebrk", "Weekend");
    docs().recentDocuments().add(path);
    const std::string copy = stoppedWithChanges(path, "Changed");
    // Older than its document: no question, but opened by hand it is still a restore.
    setModified(path, copyTime + 60);
    // The Open Recent case below opens the front entry, so that entry has to be the copy and not
    // the document added before it.
    ASSERT_EQ(docs().recentDocuments().list().front(), copy);

    switch (GetParam()) {
        case Way::openRecent:
            EXPECT_THAT(start(), IsEmpty());
            // What the menu's entry does.
            docs().loadServerConfig(docs().recentDocuments().list().front());
            break;
        case Way::openPanel:
            EXPECT_THAT(start(), IsEmpty());
            platform.answerOpenPanels({copy});
            docs().loadFile();
            ASSERT_EQ(platform.openPanels().size(), 1u);
            EXPECT_TRUE(platform.openPanels()[0].recoveryCopies);
            break;
        case Way::commandLine:
            docs().applicationOpenFile(copy);
            // The copy restored at start-up is not asked about as well.
            setModified(path, copyTime - 60);
            EXPECT_THAT(start(), IsEmpty());
            break;
    }
    EXPECT_EQ(docs().currentFileName(), path);
    EXPECT_EQ(serverName(), "Changed");
    EXPECT_TRUE(edited());
    EXPECT_THAT(docs().recentDocuments().list(), ElementsAre(path));

    EXPECT_TRUE(docs().saveFile());
    EXPECT_EQ(serverNameIn(path), "Changed");
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(docs().currentFileName(), path);
}

INSTANTIATE_TEST_SUITE_P(Ways, OpeningACopy,
                         ::testing::Values(Way::openRecent, Way::openPanel, Way::commandLine),
                         [](const auto& info) {
                             // Each enumerator is named and there is no default, so a compiler can
                             // warn when a new way lacks a name. The last case leaves the switch
                             // to reach the final return, which gives every path a value.
                             switch (info.param) {
                                 case Way::openRecent:
                                     return "OpenRecent";
                                 case Way::openPanel:
                                     return "OpenPanel";
                                 case Way::commandLine:
                                     break;
                             }
                             return "CommandLine";
                         });

TEST_F(RecoveryCopyTest, AnAutoStartCopyOpenedAtStartUpIsNotLaunched) {
    const std::string path = document("autostart.corvanebrk", "Auto");
    const std::string copy = stoppedWithChanges(path, "Changed");
    docs().applicationOpenFile(copy);
    start();
    // After the restore the current file is the auto-start document itself, so its path alone must
    // not be enough to begin a run with the unsaved changes.
    EXPECT_EQ(docs().currentFileName(), path);
    EXPECT_FALSE(app->launchController().runInProgress());
}

}  // namespace
}  // namespace corvane
