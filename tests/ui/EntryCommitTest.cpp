// A value typed into a settings field without Return or Tab is the one a menu command or
// its shortcut acts on; a half-typed command in the management window is never sent.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

#include "DesktopFixture.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "document/DocumentFile.h"
#include "frontends/qt/CommandField.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Types into a field with real key events, leaves the focus there, and then presses a shortcut to
// see which value the command worked with. typeWithoutEnding sets up the unfinished entry and
// press sends the keys and lets the posted updates run. The results are read from the model, from
// the saved file or from the recorded alerts, since the field alone would show the typed text even
// if nothing had taken it over. The last test covers the opposite rule for the management window.
class EntryCommitTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempDir> dir;
    std::vector<std::string> alerts;
    // Set in place of leaving the program, so that Quit can run without ending the test process.
    bool exited = false;

    // Types as the administrator does and leaves the focus in the field.
    void typeWithoutEnding(QLineEdit* edit, const QString& text) {
        // Without an active window there is no focus widget and no shortcut fires, so activation
        // is waited for before any key is sent.
        QApplication::setActiveWindow(edit->window());
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(edit->window()));
        // Cleared by a key and not by setText, so that the field sees an edit by the user from the
        // start.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        // The tests depend on this: had the focus moved, the entry would already be over before
        // the shortcut.
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void press(QWidget* focus, QKeySequence keys) {
        QTest::keySequence(focus, keys);
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        alerts.clear();
        exited = false;
        dir = std::make_unique<test::TempDir>();
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a.title);
            // Picks "No" wherever it stands among the buttons, so New and Quit go on without
            // saving; other alerts get their first button.
            for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                if (a.buttons[i] == "No") return int(i);
            }
            return 0;
        };
        const std::string path = dir->file("typed.corvanebrk");
        // The path is captured by value because the responder is called long after init has
        // returned.
        platform.savePanelResponder = [path](const SavePanelRequest&) { return path; };
        makeApp();
        app->docController().documents().setAppLaunchFinished(true);
        makeFrontEnd();
        frontEnd->documents().exitProgram = [this] { exited = true; };
        frontEnd->mainWindow().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frontEnd->mainWindow()));
    }

    void cleanup() {
        // Losing the focus ends an open entry, which must happen while the window and the model
        // still exist.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        frontEnd->mainWindow().hide();
        frontEnd->managementWindow().hide();
        QCoreApplication::processEvents();
        endDesktop();
        preferences.set("recentDocuments", "");
    }

    void saveKeepsTheTypedNumber() {
        auto* players = mainWidget<QLineEdit>(outlet::maxPlayersLabel);
        typeWithoutEnding(players, QStringLiteral("16"));
        press(players, QKeySequence::Save);
        // Both the model and the file are checked: the entry has to end before the save writes,
        // not merely at some point after it.
        QCOMPARE(app->controls().integer(outlet::setMaxPlayers), 16);
        QVERIFY(test::readFile(dir->file("typed.corvanebrk")).find("<string>16</string>") !=
                std::string::npos);
        // Saved as typed: nothing is left to ask about.
        QVERIFY(!frontEnd->mainWindow().isWindowModified());
        QVERIFY(!app->docController().documents().checkDocumentEdited());
        QCOMPARE(QApplication::focusWidget(), players);  // the entry ends, the focus stays
    }

    // Qt Test runs the test of the same name once for each row, with init and cleanup around each
    // run.
    void newAndQuitAskAboutTheTypedNumber_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("new") << QKeySequence(QKeySequence::New);
        QTest::newRow("quit") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    }
    void newAndQuitAskAboutTheTypedNumber() {
        QFETCH(QKeySequence, keys);
        auto* players = mainWidget<QLineEdit>(outlet::maxPlayersLabel);
        typeWithoutEnding(players, QStringLiteral("16"));
        press(players, keys);
        // Compares the whole list, so a missing prompt fails and so does a second one.
        QCOMPARE(alerts, std::vector<std::string>{"Server configuration changed"});
    }

    void launchSeesTheTypedNumber() {
        // Tells an action that never ran, which leaves -1, from one that read an old number.
        int seen = -1;
        // Stands in for the launch: what it would read when it runs.
        frontEnd->binder().setAction(outlet::launchMenuItem, [this, &seen] {
            seen = app->controls().integer(outlet::setMaxPlayers);
        });
        // A disabled item ignores its shortcut, and the events must run for the change to reach
        // the menu.
        app->controls().setEnabled(outlet::launchMenuItem, true);
        QCoreApplication::processEvents();
        auto* players = mainWidget<QLineEdit>(outlet::maxPlayersLabel);
        typeWithoutEnding(players, QStringLiteral("16"));
        press(players, QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(seen, 16);
    }

    void aTextFieldCommitsAsReturnDoes() {
        auto* name = mainWidget<QLineEdit>(outlet::serverName);
        typeWithoutEnding(name, QStringLiteral("Who? & why"));
        press(name, QKeySequence::Save);
        // The name field's own action ran: "?" and "&" are gone from the saved name.
        QCOMPARE(name->text(), QStringLiteral("Who  why"));
        QVERIFY(test::readFile(dir->file("typed.corvanebrk")).find("Who  why") !=
                std::string::npos);
    }

    // The restart-times field refuses an invalid entry, even one that Save ends: the field and
    // the saved document keep the times it held.
    void aRefusedRestartTimeStaysOutOfTheDocument() {
        // A field on a page that is not showing cannot take the focus.
        settingsTabs()->setCurrentIndex(2);  // Server
        auto* times = mainWidget<QLineEdit>(outlet::restartTimes);
        typeWithoutEnding(times, QStringLiteral("17:30 05:00"));
        QTest::keyClick(times, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Return accepts the times and puts them in ascending order, which also fixes the value
        // the refused entry must fall back to.
        QCOMPARE(times->text(), QStringLiteral("05:00 17:30"));

        // 25:00 is no time of day. The valid 05:00 beside it is not kept on its own: the whole
        // entry is refused and both earlier times come back.
        typeWithoutEnding(times, QStringLiteral("05:00 25:00"));
        press(times, QKeySequence::Save);
        QCOMPARE(times->text(), QStringLiteral("05:00 17:30"));
        const auto saved = readDocumentFile(dir->file("typed.corvanebrk"));
        // A failed check returns from the test here, so the next line never reads an absent
        // document.
        QVERIFY(saved);
        QCOMPARE(saved->strings.at("restartTimes"), std::string("05:00 17:30"));
    }

    void theCommandAndBotsFieldsAreNeverSent() {
        app->controls().setVisible(outlet::managementWindow, true);
        QCoreApplication::processEvents();
        QMainWindow& management = frontEnd->managementWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&management));
        ui::CommandField* command = frontEnd->managementWindow().commandField();
        int sent = 0;
        // Return is what ends this field, so counting the signal shows whether Save ended it in
        // the administrator's place.
        connect(command, &QLineEdit::returnPressed, command, [&sent] { ++sent; });
        typeWithoutEnding(command, QStringLiteral("/kick 3"));
        press(command, QKeySequence::Save);
        QCOMPARE(sent, 0);
        QCOMPARE(command->text(), QStringLiteral("/kick 3"));

        auto* bots = test::childNamed<QLineEdit>(management, outlet::manSetBotsLabel);
        int botsEnded = 0;
        connect(bots, &QLineEdit::returnPressed, bots, [&botsEnded] { ++botsEnded; });
        typeWithoutEnding(bots, QStringLiteral("5"));
        press(bots, QKeySequence::Save);
        QCOMPARE(botsEnded, 0);
        // The typed 5 must not reach the model either; the number of bots stays as it was.
        QCOMPARE(app->controls().text(outlet::botsLabel), std::string("0"));
    }
};

QTEST_MAIN(EntryCommitTest)
#include "EntryCommitTest.moc"
