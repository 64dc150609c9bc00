// The File menu, the save prompt and the window title in the real main window, offscreen.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QtTest>

#include "DesktopFixture.h"
#include "FakeDocumentParts.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Drives the document commands through the real menu actions and compares widgets, window title
// and alerts afterwards. The platform's alerts and save panels are answered by lambdas that read
// answer and savePath, so a test steers a command by setting these fields before it triggers the
// action. init builds the app, then the fake parts, then the front end, and cleanup takes them
// down in the opposite order. escapeRealAlerts swaps the scripted alert answers for real modal
// boxes.
class DocumentsTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // Built on the app's settings and attached to its documents, so it is made after the app and
    // dropped before it.
    std::unique_ptr<test::FakeDocumentParts> parts;
    std::unique_ptr<test::TempDir> dir;
    // Every scripted alert is recorded, so the count tells how often a command asked.
    std::vector<AlertRequest> alerts;
    QString answer;  // the button every alert is answered with
    // Empty stands for a cancelled save panel.
    std::optional<std::string> savePath;

    ui::MainWindow& window() { return frontEnd->mainWindow(); }

    // The next alert is a real modal box, answered with Escape as the administrator would.
    // Answers the titles of the boxes escaped so far.
    std::shared_ptr<QStringList> escapeRealAlerts() {
        // Shared between the timer's lambda and the caller, because the list keeps growing after
        // this function has returned.
        auto escaped = std::make_shared<QStringList>();
        platform.alertResponder = {};
        // The window owns the timer, so it keeps ticking until the front end is gone.
        auto* timer = new QTimer(&window());
        connect(timer, &QTimer::timeout, timer, [escaped] {
            // A modal box holds up the trigger call that opened it, but its own event loop still
            // runs timers, and this is where the key comes from. With no box open the tick does
            // nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *escaped << box->text();
                // The text is taken before this key, since the box may be gone once it has been
                // handled.
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        timer->start(10);
        return escaped;
    }

    void trigger(QAction* action) {
        action->trigger();
        // Model changes reach the widgets through posted events, so a test may compare only after
        // these have run.
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        alerts.clear();
        answer = QStringLiteral("No");
        savePath.reset();
        dir = std::make_unique<test::TempDir>();
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a);
            // The answer is found by its text, not its position: with the buttons Yes, No and
            // Cancel, "No" gives 1. An alert without such a button gets its first one.
            for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                if (QString::fromStdString(a.buttons[i]) == answer) return int(i);
            }
            return 0;
        };
        platform.savePanelResponder = [this](const SavePanelRequest&) { return savePath; };
        makeApp();
        parts = std::make_unique<test::FakeDocumentParts>(app->settings());
        app->docController().documents().attachParts(*parts);
        app->docController().documents().setAppLaunchFinished(true);
        makeFrontEnd();
        window().show();
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // The model publishes through posted events, and a field that loses the focus ends
        // its entry: both must happen while the window and the model still exist.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        window().hide();
        QCoreApplication::processEvents();
        frontEnd.reset();
        parts.reset();
        app.reset();
        // The preferences are not rebuilt here, so documents saved in one test would turn up in
        // the next test's recent list.
        preferences.set("recentDocuments", "");
    }

    void newAfterNoShowsTheDefaultsAndASecondNewAsksNothing() {
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("My own server"));
        trigger(frontEnd->menus().fileNew);
        QCOMPARE(int(alerts.size()), 1);
        QCOMPARE(QString::fromStdString(alerts[0].title),
                 QStringLiteral("Server configuration changed"));
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Mac OSX power server"));

        // The first New left an unmodified document, so there is nothing to ask about and the
        // count stays at 1.
        trigger(frontEnd->menus().fileNew);
        QCOMPARE(int(alerts.size()), 1);
    }

    void escapeOnTheSavePromptStopsNewOpenAndQuit() {
        const std::string path = dir->file("kept.corvanebrk");
        savePath = path;
        // Saving first gives the document a name and a clean state, so the edit that follows is
        // the only reason for a prompt and the name can be checked afterwards.
        trigger(frontEnd->menus().fileSave);
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("Not saved yet"));
        // Has to stay 0: the save prompt comes before the open panel, and Escape must stop the
        // command between the two.
        int openPanels = 0;
        platform.openPanelResponder = [&openPanels](const OpenPanelRequest&) {
            ++openPanels;
            return std::optional<std::string>();
        };
        const auto escaped = escapeRealAlerts();
        trigger(frontEnd->menus().fileNew);
        trigger(frontEnd->menus().fileOpen);
        trigger(frontEnd->menus().quit);
        // One box for each of New, Open and Quit. Since Escape discards nothing, the edit is still
        // there to be asked about each time.
        QCOMPARE(escaped->size(), 3);
        for (const QString& title : *escaped) {
            QCOMPARE(title, QStringLiteral("Server configuration changed"));
        }
        QCOMPARE(openPanels, 0);
        QVERIFY(window().isVisible());
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Not saved yet"));
        QCOMPARE(app->docController().documents().currentFileName(), path);
        QVERIFY(window().isWindowModified());
        // The responder refers to the local counter, so it must not outlive this test.
        platform.openPanelResponder = {};
    }

    void cancelOnTheSavePromptKeepsTheWindowOpenAndNoStillDiscards() {
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("Unsaved"));
        answer = QStringLiteral("Cancel");
        // close answers false when the window refuses to close.
        QVERIFY(!window().close());
        QVERIFY(window().isVisible());
        answer = QStringLiteral("No");
        trigger(frontEnd->menus().fileNew);
        // One alert came from the refused close and one from New.
        QCOMPARE(int(alerts.size()), 2);
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Mac OSX power server"));
    }

    void aCheckBoxClickedTwiceStillAsks() {
        auto* box = mainWidget<QCheckBox>(outlet::setFriendlyFire);
        box->click();  // as the administrator's click: toggles and emits clicked
        // The second click restores the first value, yet the document still counts as modified: a
        // click is a finished change, unlike the unfinished typing in
        // theMarkerFollowsTypingAndChangingBackClearsIt.
        box->click();
        QCoreApplication::processEvents();
        QVERIFY(!box->isChecked());
        QVERIFY(window().isWindowModified());
        trigger(frontEnd->menus().fileNew);
        QCOMPARE(int(alerts.size()), 1);
    }

    void theTitleShowsTheDocumentAndTheModifiedMarker() {
        // "[*]" is Qt's placeholder for the modified marker. windowTitle returns it as set,
        // whether or not the marker is showing.
        QCOMPARE(window().windowTitle(), QStringLiteral("Corvane Breakthrough[*]"));
        QVERIFY(!window().isWindowModified());
        const std::string path = dir->file("Weekend.corvanebrk");
        savePath = path;
        trigger(frontEnd->menus().fileSave);
        QCOMPARE(window().windowTitle(), QStringLiteral("Weekend.corvanebrk[*]"));
        QCOMPARE(window().windowFilePath(), QString::fromStdString(path));

        typeInto(mainWidget<QLineEdit>(outlet::botsLabel), QStringLiteral("4"));
        QVERIFY(window().isWindowModified());
    }

    void theMarkerFollowsTypingAndChangingBackClearsIt() {
        auto* name = mainWidget<QLineEdit>(outlet::serverName);
        // Focus set from code does not select the text, so the next key is added to it and does
        // not replace it.
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("x"));  // no Return: still typing
        QVERIFY(window().isWindowModified());
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!window().isWindowModified());
        auto* players = mainWidget<QLineEdit>(outlet::maxPlayersLabel);
        players->setFocus();
        QTest::keyClicks(players, QStringLiteral("2"));  // 8 becomes 82 once entered
        QVERIFY(window().isWindowModified());
        QTest::keyClick(players, Qt::Key_Backspace);
        QVERIFY(!window().isWindowModified());
        trigger(frontEnd->menus().fileNew);
        QVERIFY(alerts.empty());  // the marker never marked the document for good
    }

    void closingAfterYesWithoutASaveKeepsTheWindowOpen() {
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("Unsaved"));
        answer = QStringLiteral("Yes");
        // Yes leads on to the save panel, and cancelling that must count as not having saved;
        // otherwise the window would close and lose the edit.
        savePath.reset();  // the save panel is cancelled
        QVERIFY(!window().close());
        QVERIFY(window().isVisible());
        QCOMPARE(int(alerts.size()), 1);

        answer = QStringLiteral("No");
        QVERIFY(window().close());
    }

    void aDroppedDocumentOpens() {
        const std::string path = dir->file("dropped.corvanebrk");
        savePath = path;
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("From the drop"));
        trigger(frontEnd->menus().fileSave);
        answer = QStringLiteral("No");
        // Puts the default name back, so the dropped file visibly has something to restore.
        trigger(frontEnd->menus().fileNew);
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Mac OSX power server"));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // A real drag delivers the drop only to a widget that accepted the enter event, hence the
        // check between the two. sendEvent hands both straight to the window.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &drop);
        QCoreApplication::processEvents();
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("From the drop"));
        QCOMPARE(window().windowTitle(), QStringLiteral("dropped.corvanebrk[*]"));
    }

    void openRecentListsSavedDocuments() {
        savePath = dir->file("one.corvanebrk");
        trigger(frontEnd->menus().fileSaveAs);
        savePath = dir->file("two.corvanebrk");
        trigger(frontEnd->menus().fileSaveAs);
        QMenu* recent = frontEnd->menus().recentMenu;
        // The menu is filled when it is about to show, and nothing pops it up here.
        emit recent->aboutToShow();
        QStringList titles;
        for (QAction* a : recent->actions()) {
            if (!a->isSeparator()) titles << a->text();
        }
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("two.corvanebrk"), QStringLiteral("one.corvanebrk"),
                              QStringLiteral("&Clear Menu")}));
        // Newest first, so index 1 is "one.corvanebrk". This list still holds the separators
        // dropped from titles, but they come after the documents.
        recent->actions().at(1)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(app->docController().documents().currentFileName(), dir->file("one.corvanebrk"));
    }
};

QTEST_MAIN(DocumentsTest)
#include "DocumentsTest.moc"
