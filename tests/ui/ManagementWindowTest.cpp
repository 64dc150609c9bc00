// The management window, offscreen: its console, player list and command field follow the
// model, and Launch from the main window starts the stand-in server.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "DesktopFixture.h"
#include "LaunchInternals.h"
#include "ListedProcessTable.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Drives the management window in two ways: by writing to the model and reading the widgets, and
// by launching a server process from a made-up game folder and following it to its end. During a
// run the windows trade places: the management window shows while the server is up, and the main
// window returns when it stops. Output, player rows and button states arrive while the event loop
// runs, so the run tests poll with a time limit where the first two tests process events once.
class ManagementWindowTest : public QObject, test::DesktopFixture<ScaledClock> {
    Q_OBJECT

  public:
    // The QTRY time limits below count real milliseconds, whatever the fixture's clock makes of
    // this value.
    ManagementWindowTest() : DesktopFixture(50.0) {}

  private slots:
    void init() {
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        showDesktop();
    }

    void cleanup() {
        // A failed check leaves its test at once, perhaps with the server still running; it is
        // ended before the desktop is taken down. Without a run myTask is null.
        if (auto& task = app->launchController().session().myTask) task->terminate();
        endDesktop();
    }

    void consoleAppendsAndPlayerListShowsRowsInDisplayOrder() {
        QCOMPARE(frontEnd->managementWindow().isVisible(), false);
        auto* console = managementWidget<QPlainTextEdit>(outlet::theText);
        QVERIFY(console->isReadOnly());
        app->controls().setText(outlet::theText, "first\n");
        // Feeds output straight to the launch controller, so no server is needed. setText() has
        // put "first" there, and this has to add to it, not replace it.
        LaunchInternals::gotData(app->launchController(), "second\n");
        QCoreApplication::processEvents();
        QCOMPARE(console->toPlainText(), QStringLiteral("first\nsecond\n"));

        auto* table = managementWidget<QTableWidget>(outlet::playerTable);
        QCOMPARE(table->columnCount(), 5);
        // Position and identifier differ: the column shown second carries "3" as its data. The
        // cells of a row, by contrast, go in by position, so "Alice" at index 1 lands under this
        // header.
        QCOMPARE(table->horizontalHeaderItem(1)->data(Qt::UserRole).toString(),
                 QStringLiteral("3"));  // the name column
        app->controls().setRows(outlet::playerTable,
                                {{"  1", "Alice", "    5", "  40", "1.2.3.4"}});
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Alice"));
    }

    // The model is told about the menu items alone; the buttons in the window have to take over
    // their state, in both directions.
    void kickAndBanButtonsFollowTheirMenuItems() {
        ui::ManagementWindow& window = frontEnd->managementWindow();
        app->controls().setEnabled(outlet::kickMenuItem, false);  // as start-up leaves them
        app->controls().setEnabled(outlet::banMenuItem, false);
        QCoreApplication::processEvents();
        QVERIFY(!window.kickButton()->isEnabled());
        app->controls().setEnabled(outlet::kickMenuItem, true);
        QCoreApplication::processEvents();
        QVERIFY(window.kickButton()->isEnabled());
        // Each button follows its own item: turning Kick on leaves Ban off.
        QVERIFY(!window.banButton()->isEnabled());
        app->controls().setEnabled(outlet::kickMenuItem, false);
        QCoreApplication::processEvents();
        QVERIFY(!window.kickButton()->isEnabled());
    }

    void launchButtonStartsTheServerAndShowsTheManagementWindow() {
        test::TempDir dir;
        test::makeStandinGameFolder(dir.path());
        app->controls().setText(outlet::gameFolder, dir.path());
        app->controls().setText(outlet::mapRotation, "dm/mohdm1");
        // click() does nothing on a disabled button, so Launch is enabled through the model and
        // the update is let through before the click.
        app->controls().setEnabled(outlet::launchButton, true);
        QCoreApplication::processEvents();
        frontEnd->mainWindow().findChild<QPushButton*>(QStringLiteral("launchButton"))->click();
        // QTRY runs the event loop while it waits, which the launch needs to make progress.
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->managementWindow().isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!frontEnd->mainWindow().isVisible(), 5000);
        auto* console = managementWidget<QPlainTextEdit>(outlet::theText);
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains("Loading map dm/mohdm1"), 5000);

        auto* command = managementWidget<QLineEdit>(outlet::rconCommandText);
        command->setFocus();
        // The run is ended from the command field, as typed text and Return, and not through the
        // controller.
        QTest::keyClicks(command, "/quit");
        QTest::keyClick(command, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!frontEnd->managementWindow().isVisible(), 5000);
    }

    void liveControlsKickAndAClosedWindowAsksAsQuitDoes() {
        test::TempDir dir;
        test::makeStandinGameFolder(dir.path());
        // A child process gets its environment when it starts, so these are set before
        // launchGame().
        qputenv("STANDIN_HUMANS", "2");
        qputenv("STANDIN_STEP_MS", "0");
        qputenv("STANDIN_MAP_DELAY_MS", "0");
        Controls& c = app->controls();
        c.setText(outlet::gameFolder, dir.path());
        c.setText(outlet::mapRotation, "dm/mohdm1");
        c.setText(outlet::availableMapList, "dm/mohdm1 obj/mp_palermo_obj");
        c.setText(outlet::botsLabel, "0");
        QStringList alerts;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts << QString::fromStdString(a.title);
            // The question about connected players gets 1, which lets the shutdown go on; other
            // alerts get 0.
            return a.title == "There are players connected" ? 1 : 0;  // "OK"
        };
        app->launchController().launchGame();
        auto* table = managementWidget<QTableWidget>(outlet::playerTable);
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() == 2, 10000);

        auto* maps = managementWidget<QComboBox>(outlet::mapSelector);
        auto* change = managementWidget<QPushButton>(outlet::mapSelectorButton);
        // The two maps in availableMapList come with one more entry in the box, and the change
        // button stays off until an entry is chosen.
        QCOMPARE(maps->count(), 3);
        QVERIFY(!change->isEnabled());
        maps->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        emit maps->activated(2);
        QTRY_VERIFY_WITH_TIMEOUT(change->isEnabled(), 2000);

        table->selectRow(0);
        // Read before the kick, because the cell's text is replaced by the "KICKED!" mark.
        const QString name = table->item(0, 1)->text();
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->managementWindow().kickButton()->isEnabled(), 2000);
        frontEnd->managementWindow().kickButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(table->item(0, 1)->text() == QStringLiteral("------- KICKED!"),
                                 5000);
        auto* status = managementWidget<QLabel>(outlet::manServerStatus);
        QCOMPARE(status->textFormat(), Qt::PlainText);
        // The status line can already have moved on by the time the row is marked, so either text
        // is accepted.
        QVERIFY(status->text() == "Kicked: " + name ||
                status->text() == QStringLiteral("The server is running."));

        // Closing asks, and the window stays until the shutdown hides it.
        frontEnd->managementWindow().close();
        // Checked without waiting: the question is asked and answered inside close().
        QVERIFY(alerts.contains(QStringLiteral("There are players connected")));
        QVERIFY(app->launchController().session().weHaveToQuit);
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        // The variables belong to the test process, so a later test would pass them on to its own
        // server.
        for (const char* v : {"STANDIN_HUMANS", "STANDIN_STEP_MS", "STANDIN_MAP_DELAY_MS"}) {
            qunsetenv(v);
        }
    }
};

QTEST_MAIN(ManagementWindowTest)
#include "ManagementWindowTest.moc"
