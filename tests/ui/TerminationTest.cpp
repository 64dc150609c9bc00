// SIGTERM to the desktop program during a run: the server is shut down in order, the bans
// of the run reach the ban list, and only then does the program end.
#include <signal.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>
#include <filesystem>

#include "AnsweringQtPlatform.h"
#include "ListedProcessTable.h"
#include "ScopedEnv.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/TerminationSignals.h"

using namespace corvane;

namespace {

// Types into a field as the administrator does, without Return or Tab.
void typeWithoutEnding(QLineEdit* edit, const QString& text) {
    // QLineEdit reports an edit as finished on Return or on losing the focus. Neither happens
    // here, so the text is still pending when this returns.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The widgets carry their outlet's name as object name. The length is passed along, so the name
// need not end in a zero; findChild gives null when no line edit has that name.
QLineEdit* field(ui::DesktopFrontEnd& frontEnd, Outlet o) {
    return frontEnd.mainWindow().findChild<QLineEdit*>(QString::fromUtf8(o.data(), int(o.size())));
}

}  // namespace

// The signals are raised for real in the test's own process, so a TerminationSignals object must
// exist before each raise: the default action of SIGTERM or SIGHUP would end the test program. The
// end of the program is replaced by a callback that sets a flag, which lets the test look at what
// is left.
class TerminationTest : public QObject {
    Q_OBJECT

    // A signal with unsaved changes: no question, a recovery copy where the document was
    // (or in the state folder for one never saved), a log line naming it, and the program
    // ends. The next start opens nothing, and Open Recent lists the copy first.
    void signalLeavesARecoveryCopy(bool saved) {
        test::TempDir dir;
        test::ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
        // Preferences, platform and clock live outside the inner block, so the second start works
        // with what the first one stored.
        MemoryPreferenceStore preferences;
        test::AnsweringQtPlatform platform(preferences);
        std::vector<std::string> alerts, logLines;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts.push_back(a.title);
            return 0;
        };
        platform.logTap = [&logLines](const std::string& line) { logLines.push_back(line); };
        const std::string document = dir.file("Weekend.corvanebrk");
        // A document never saved has no path yet, so the save below gets its path from this
        // answer.
        platform.savePanelResponder = [&document](const SavePanelRequest&) { return document; };
        VirtualClock clock;
        std::string expected;
        {
            // The first program lives only in this block. It is destroyed before the copy is read
            // and before the next start is made.
            CorvaneApp app(platform, clock, preferences);
            ui::DesktopFrontEnd frontEnd(app);
            bool ended = false;
            frontEnd.documents().exitProgram = [&ended] { ended = true; };
            frontEnd.mainWindow().show();
            QCoreApplication::processEvents();
            // Saving before anything is typed gives the document a name and a file that holds none
            // of the later text.
            if (saved) frontEnd.menus().fileSave->trigger();
            expected = saved ? document + ".recovered"
                             : dir.file("state") + "/corvane/Untitled.corvanebrk.recovered";
            // Focusing the second field can end the edit in the first, but nothing ends the
            // second. The "16" looked for in the copy therefore shows that a pending edit is kept
            // too.
            typeWithoutEnding(field(frontEnd, outlet::serverName), QStringLiteral("Typed"));
            typeWithoutEnding(field(frontEnd, outlet::maxPlayersLabel), QStringLiteral("16"));
            ui::TerminationSignals termination(
                app.launchController(), [&frontEnd] { frontEnd.endWithoutAsking(); }, nullptr);
            ::raise(SIGTERM);
            // The wait runs the event loop, so the steps that the signal leaves to later events
            // can take place.
            QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
            // The message may be evaluated even when the check holds, and front() on an empty
            // vector is undefined, hence the second test for emptiness.
            QVERIFY2(alerts.empty(), alerts.empty() ? "" : alerts.front().c_str());
            if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
            QCoreApplication::processEvents();
            frontEnd.mainWindow().hide();
        }
        QVERIFY2(std::filesystem::exists(expected), expected.c_str());
        const std::string copy = test::readFile(expected);
        QVERIFY(copy.find("<string>Typed</string>") != std::string::npos);
        QVERIFY(copy.find("<key>maxPlayersLabel</key>") != std::string::npos);
        QVERIFY(copy.find("<string>16</string>") != std::string::npos);
        // The signal must leave the saved file as it was; the typed name belongs in the copy
        // alone.
        if (saved) QVERIFY(test::readFile(document).find("Typed") == std::string::npos);
        bool logged = false;
        // One line naming the full path is enough, wherever it stands in the log.
        for (const auto& line : logLines) logged |= line.find(expected) != std::string::npos;
        QVERIFY(logged);

        // The next start.
        alerts.clear();
        CorvaneApp next(platform, clock, preferences);
        ui::DesktopFrontEnd nextFront(next);
        StartUpOptions options;
        options.runUpdateCheck = false;
        options.gameFolder = dir.path();
        nextFront.shell().applicationDidFinishLaunching(options);
        QCOMPARE(next.docController().documents().currentFileName(), std::string());
        QMenu* recent = nextFront.menus().recentMenu;
        emit recent->aboutToShow();
        QVERIFY(!recent->actions().isEmpty());
        QCOMPARE(recent->actions().first()->data().toString(), QString::fromStdString(expected));
        // The entry shows the part after the last slash, for example Weekend.corvanebrk.recovered,
        // while its data keeps the whole path.
        QCOMPARE(recent->actions().first()->text(),
                 QString::fromStdString(expected.substr(expected.rfind('/') + 1)));
    }

  private slots:
    void aSignalWithUnsavedChangesLeavesARecoveryCopyBesideTheDocument() {
        signalLeavesARecoveryCopy(true);
    }

    void aSignalWithUnsavedChangesOfAnUntitledDocumentLeavesItInTheStateFolder() {
        signalLeavesARecoveryCopy(false);
    }

    void aSignalWithNothingUnsavedWritesNothing() {
        test::TempDir dir;
        test::ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
        MemoryPreferenceStore preferences;
        test::AnsweringQtPlatform platform(preferences);
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        VirtualClock clock;
        CorvaneApp app(platform, clock, preferences);
        ui::DesktopFrontEnd frontEnd(app);
        bool ended = false;
        frontEnd.documents().exitProgram = [&ended] { ended = true; };
        ui::TerminationSignals termination(
            app.launchController(), [&frontEnd] { frontEnd.endWithoutAsking(); }, nullptr);
        ::raise(SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        // The test only forms the path of the state folder and never creates it, so its absence
        // shows that nothing was written there.
        QVERIFY(!std::filesystem::exists(dir.file("state")));
    }

    // The session's request to end arrives as QCoreApplication::quit() does, a spontaneous
    // Quit event in the running application: no save prompt waits, no window is asked.
    void theSessionsRequestToEndAsksNothing() {
        test::TempDir dir;
        test::ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
        MemoryPreferenceStore preferences;
        test::AnsweringQtPlatform platform(preferences);
        std::vector<std::string> alerts;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts.push_back(a.title);
            return 0;
        };
        VirtualClock clock;
        CorvaneApp app(platform, clock, preferences);
        ui::DesktopFrontEnd frontEnd(app);
        bool ended = false;
        // quit() can also end the event loop with 0, so the flag is what shows that the program's
        // own way out was taken.
        frontEnd.documents().exitProgram = [&ended] {
            ended = true;
            QCoreApplication::exit(0);
        };
        frontEnd.mainWindow().show();
        app.controls().setText(outlet::serverName, "Changed", Origin::user);
        ui::TerminationSignals termination(
            app.launchController(), [&frontEnd] { frontEnd.endWithoutAsking(); }, nullptr);
        // quit() has no effect until the event loop runs, so it is queued for exec(). The second
        // timer ends a hung run with 1, which fails the comparison below.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(ended);
        QVERIFY(alerts.empty());
        // A request handled by closing the windows would have hidden this one.
        QVERIFY(frontEnd.mainWindow().isVisible());
        QVERIFY(
            std::filesystem::exists(dir.file("state") + "/corvane/Untitled.corvanebrk.recovered"));
        frontEnd.mainWindow().hide();
    }

    void sigtermDuringARunShutsTheServerDownBeforeTheProgramEnds() {
        test::TempDir dir;
        test::makeStandinGameFolder(dir.path());
        const std::string received = dir.file("received.log");
        // The server is a child process that inherits the environment, so these settings must be
        // in place before launchGame.
        qputenv("STANDIN_LOG", received.c_str());
        qputenv("STANDIN_MAP_DELAY_MS", "0");
        qputenv("STANDIN_HUMANS", "3");

        MemoryPreferenceStore preferences;
        test::AnsweringQtPlatform platform(preferences);
        std::vector<std::string> alerts;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts.push_back(a.title);
            return 0;  // "OK" to the ban
        };
        ScaledClock clock(60.0);
        const test::ListedProcessTable processes;  // no other server, whatever the machine runs
        CorvaneApp app(platform, clock, preferences, processes);
        ui::DesktopFrontEnd frontEnd(app);
        Controls& c = app.controls();
        c.setText(outlet::gameFolder, dir.path());
        QVERIFY(app.gameFolderCheck().checkCurrentGameFolder());
        bool quit = false;
        ui::TerminationSignals termination(
            app.launchController(), [&quit] { quit = true; }, nullptr);

        app.launchController().launchGame();
        QTRY_VERIFY_WITH_TIMEOUT(!c.rows(outlet::playerTable).empty(), 20000);
        int human = -1;
        const auto rows = c.rows(outlet::playerTable);
        for (std::size_t i = 0; i < rows.size() && human < 0; ++i) {
            if (rows[i].back() != "IP Error" && rows[i].back().find('.') != std::string::npos) {
                human = static_cast<int>(i);
            }
        }
        QVERIFY(human >= 0);
        const std::string address = rows[static_cast<std::size_t>(human)].back();
        // The ban acts on the selected row, so the selection has to come first.
        c.setSelection(outlet::playerTable, {human}, Origin::user);
        app.launchController().actions().manBanPlayer();
        // While the run lasts the ban is checked in this text; the rows of bannedList are checked
        // after the run, when it has been folded back.
        QCOMPARE(c.text(outlet::bannedListString), address);

        ::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(quit, 30000);
        // By the time the program may end, the run is over and folded back.
        QVERIFY(!app.launchController().runInProgress());
        QVERIFY(!std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
        const auto bans = c.rows(outlet::bannedList);
        QCOMPARE(int(bans.size()), 1);
        QCOMPARE(bans[0][0], address);
        // The ban gathered during the run counts as a change of the configuration, so the document
        // is left marked as edited.
        QCOMPARE(c.integer(outlet::serverEdited), 1);
        // The command may begin a line of the log or follow other text on it, so both forms are
        // accepted.
        QVERIFY(test::readFile(received).find("\nquit") != std::string::npos ||
                test::readFile(received).find(" quit\n") != std::string::npos);
        // No question was asked to quit, though players were connected.
        for (const auto& title : alerts) QVERIFY(title != "There are players connected");
        // If the session still holds a task, it is ended here so that no child process outlives
        // the test.
        if (auto& task = app.launchController().session().myTask) task->terminate();
    }
};

QTEST_MAIN(TerminationTest)
#include "TerminationTest.moc"
