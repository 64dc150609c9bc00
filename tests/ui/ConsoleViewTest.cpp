// The console as people expect it, offscreen: monospace and read-only, Ctrl+F finds text,
// "Save console…" writes it to a file, and the command field recalls the last commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "DesktopFixture.h"
#include "LaunchInternals.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/CommandField.h"
#include "frontends/qt/ConsolePane.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Runs the management window against the real model: text given to LaunchInternals::gotData() as
// server output reaches both the outlet theText and the console view, and the tests read either
// side. After feeding text a test must let the view catch up, through processEvents() or the
// pane's catchUp(), before it looks at the widget. Keys and menu actions then drive Find, Save and
// the command field, and the platform's responders take the place of the save panel and the
// alerts. init() builds a new app and front end for each test.
class ConsoleViewTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    ui::ManagementWindow& window() { return frontEnd->managementWindow(); }
    ui::ConsolePane* pane() { return window().console(); }
    QPlainTextEdit* console() { return pane()->view(); }
    // Ends the test program when the field is missing, so callers can use the result without a
    // null check.
    QLineEdit* findField() {
        auto* field = pane()->findChild<QLineEdit*>(QStringLiteral("consoleFindField"));
        if (!field) qFatal("no find field");
        return field;
    }

    QAction* action(const char* name) {
        auto* a = window().findChild<QAction*>(QString::fromLatin1(name));
        if (!a) qFatal("no action %s", name);
        return a;
    }

  private slots:
    // DejaVu (the fonts-dejavu-core package) is on every machine the program is built on.
    void aFaceThatIsNotFixedPitchIsPassedOver() {
        const QFont proportional(QStringLiteral("DejaVu Sans"));
        const QFont fixed(QStringLiteral("DejaVu Sans Mono"));
        // QFontInfo describes the font actually used, not the one asked for, so this confirms the
        // premise: the first candidate really is proportional on this machine.
        QVERIFY(!QFontInfo(proportional).fixedPitch());
        QCOMPARE(QFontInfo(ui::firstFixedPitchFont({proportional, fixed})).family(),
                 QStringLiteral("DejaVu Sans Mono"));
        // With the order swapped the answer is the same, so the choice rests on the pitch and not
        // on the place in the list.
        QCOMPARE(QFontInfo(ui::firstFixedPitchFont({fixed, proportional})).family(),
                 QStringLiteral("DejaVu Sans Mono"));
        // None fixed-pitch: the first, so the console still shows text.
        QCOMPARE(ui::firstFixedPitchFont({proportional}), proportional);
    }

    // Qt Test knows this slot by its name and runs it before each test, including the one declared
    // above it.
    void init() {
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        makeApp();
        makeFrontEnd();
        // The window is shown through the model, as the program does it, and the events must run
        // before it can be activated.
        app->controls().setVisible(outlet::managementWindow, true);
        QCoreApplication::processEvents();
        window().activateWindow();
        // Shortcuts and hasFocus() work only in the active window; without this wait the Find and
        // command field tests could fail at random.
        QVERIFY(QTest::qWaitForWindowActive(&window()));
    }

    void cleanup() { endDesktop(); }

    void isMonospaceReadOnlyAndSelectable() {
        QVERIFY(console()->isReadOnly());
        const QFontInfo chosen(console()->font());
        QVERIFY2(chosen.fixedPitch(), qPrintable(chosen.family() + " is not fixed-pitch"));
        QCOMPARE(console()->font(), ui::consoleFont());
        QVERIFY(console()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(console()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        LaunchInternals::gotData(app->launchController(), "abc\n");
        QCoreApplication::processEvents();
        console()->selectAll();
        console()->copy();
        // Comparing the whole clipboard shows that selecting and copying adds nothing to the text
        // and loses nothing.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc\n"));
    }

    void ctrlFFindsAndWrapsAroundWithoutChangingTheText() {
        LaunchInternals::gotData(app->launchController(),
                                 "Loading map dm/mohdm1\nplayer Alice\nLoading map obj/t\n");
        QCoreApplication::processEvents();
        // Kept to show at the end that searching altered neither the view nor the model's text.
        const QString before = console()->toPlainText();
        console()->setFocus();
        QTest::keySequence(&window(), QKeySequence::Find);
        QCoreApplication::processEvents();
        QVERIFY(findField()->isVisible());
        QVERIFY(findField()->hasFocus());
        // Lower case on purpose: it has to match "Loading map", so the search ignores case.
        QTest::keyClicks(findField(), "loading map");
        QTest::keyClick(findField(), Qt::Key_Return);
        QCOMPARE(console()->textCursor().selectionStart(), 0);
        QTest::keyClick(findField(), Qt::Key_Return);
        // The first line takes 22 characters with its line break and the second 13, so the second
        // match starts at 35.
        const int second = before.indexOf(QStringLiteral("Loading map obj"));
        QCOMPARE(console()->textCursor().selectionStart(), second);
        QTest::keyClick(findField(), Qt::Key_Return);  // wraps to the first
        QCOMPARE(console()->textCursor().selectionStart(), 0);
        findField()->setText(QStringLiteral("nobody"));
        // A failed search returns false and must not move the cursor, which still marks the first
        // match.
        QVERIFY(!pane()->findNext());
        QCOMPARE(console()->textCursor().selectionStart(), 0);  // the last match stays
        QCOMPARE(console()->toPlainText(), before);
        QCOMPARE(QString::fromStdString(app->controls().text(outlet::theText)), before);
    }

    void aFindMatchStaysInSightWhileTheServerTalks() {
        // Feeds the lines from "from" up to but not including "to" as one chunk. catchUp() then
        // brings the view up to date, so the scroll bar can be read right after each call.
        const auto talk = [this](int from, int to) {
            std::string chunk;
            for (int i = from; i < to; ++i) chunk += "player " + std::to_string(i) + " joined\n";
            LaunchInternals::gotData(app->launchController(), chunk);
            pane()->catchUp();
        };
        talk(0, 300);
        QScrollBar* bar = console()->verticalScrollBar();
        // Nothing is held yet, so the view has followed the text to its end; the later checks need
        // this starting point.
        QCOMPARE(bar->value(), bar->maximum());
        console()->setFocus();
        QTest::keySequence(&window(), QKeySequence::Find);
        // The trailing space ties the match to one line: "player 40" alone would also fit players
        // 400 to 409, who join further down.
        QTest::keyClicks(findField(), "player 40 ");
        QTest::keyClick(findField(), Qt::Key_Return);
        const QTextCursor match = console()->textCursor();
        QCOMPARE(match.selectedText(), QStringLiteral("player 40 "));
        const int top = bar->value();
        QVERIFY(top < bar->maximum());
        // Chunk after chunk, the match stays where it is and stays selected.
        for (int i = 300; i < 600; i += 50) talk(i, i + 50);
        // Six chunks of 50 lines have lengthened the text by now, yet the scroll position is the
        // one noted after the match.
        QCOMPARE(bar->value(), top);
        QCOMPARE(console()->textCursor().selectedText(), QStringLiteral("player 40 "));
        // Closing Find leaves the view where it is; scrolled to the end it follows again.
        QTest::keyClick(findField(), Qt::Key_Escape);
        QVERIFY(!findField()->isVisible());
        talk(600, 650);
        QCOMPARE(bar->value(), top);
        bar->setValue(bar->maximum());
        talk(650, 700);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(console()->toPlainText().endsWith(QStringLiteral("player 699 joined\n")));
    }

    void saveConsoleWritesTheTextToTheChosenFile() {
        test::TempDir dir;
        LaunchInternals::gotData(app->launchController(), "line one\nline two\n");
        QCoreApplication::processEvents();
        // The responder below captures this variable by reference, so assigning a new path later
        // redirects the next save.
        std::string chosen = dir.file("console.txt");
        std::vector<SavePanelRequest> panels;
        platform.savePanelResponder = [&](const SavePanelRequest& request) {
            panels.push_back(request);
            return std::optional<std::string>(chosen);
        };
        std::vector<AlertRequest> errors;
        platform.alertResponder = [&errors](const AlertRequest& a) {
            errors.push_back(a);
            return 0;
        };
        QCOMPARE(action("saveConsoleMenuItem")->text(), QStringLiteral("&Save Console…"));
        action("saveConsoleMenuItem")->trigger();
        QFile file(QString::fromStdString(chosen));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read straight after trigger() with no events processed in between: the save is finished
        // when the action returns. The bytes must be exactly those of the console.
        QCOMPARE(file.readAll(), QByteArray("line one\nline two\n"));
        QVERIFY(errors.empty());
        // A text file, proposed in the home folder.
        QCOMPARE(int(panels.size()), 1);
        QCOMPARE(panels[0].fileType, std::string("txt"));
        QCOMPARE(panels[0].proposedName, std::string("corvane-console.txt"));
        QCOMPARE(QString::fromStdString(panels[0].startFolder), QDir::homePath());

        // A folder that does not exist: the administrator is told, nothing is written.
        chosen = dir.file("missing/console.txt");
        action("saveConsoleMenuItem")->trigger();
        // The list was empty after the first save, so this one alert comes from the failed one.
        QCOMPARE(int(errors.size()), 1);
        QCOMPARE(int(errors[0].kind), int(AlertKind::consoleNotSaved));
        QVERIFY(!QFile::exists(QString::fromStdString(chosen)));
    }

    void theCommandFieldRecallsSentCommandsWithUpAndDown() {
        ui::CommandField* field = window().commandField();
        field->setFocus();
        for (const char* c : {"/status", "hello all"}) {
            QTest::keyClicks(field, c);
            QTest::keyClick(field, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(field->text(), QString());  // emptied for the next command
        }
        // An unsent draft, typed before going back through the history, which must not be lost.
        // The history now holds "/status" and then "hello all", so the first Up gives "hello all"
        // and the second "/status".
        QTest::keyClicks(field, "/ma");
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(field->text(), QStringLiteral("hello all"));
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(field->text(), QStringLiteral("/status"));
        // The model's text has to follow the recall as well, not only the field on screen.
        QCOMPARE(app->controls().text(outlet::rconCommandText), std::string("/status"));
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        // The first Down returns to "hello all" and the second steps past the newest command,
        // which brings back the draft "/ma".
        QCOMPARE(field->text(), QStringLiteral("/ma"));
        QCOMPARE(app->controls().text(outlet::rconCommandText), std::string("/ma"));
    }
};

QTEST_MAIN(ConsoleViewTest)
#include "ConsoleViewTest.moc"
