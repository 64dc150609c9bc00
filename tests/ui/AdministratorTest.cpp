// The real windows driven as an administrator would, offscreen, against the stand-in
// server: a whole working session, and the menu items' enabled states around a run.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <map>

#include "DesktopFixture.h"
#include "ListedProcessTable.h"
#include "MapArchives.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

namespace {

QString qname(Outlet o) {
    return QString::fromUtf8(o.data(), int(o.size()));
}

struct MenuState {
    Outlet item;
    bool idle;     // after start-up, and again after the shutdown
    bool running;  // from the launch on
};

// Which menu items serve an idle program and which a running server.
const MenuState menuStates[] = {
    {outlet::launchMenuItem, true, false},
    {outlet::stopMenuItem, false, true},
    {outlet::restartMenuItem, false, true},
    {outlet::cancelRestartMenuItem, false, true},
    {outlet::fileNewMenuItem, true, false},
    {outlet::fileOpenMenuItem, true, false},
    {outlet::fileRecentMenuItem, true, false},
    {outlet::mapMenuItem, false, false},
    // Kick and Ban wait for one selected player (below).
    {outlet::talkMenuItem, false, true},
    {outlet::kickMenuItem, false, false},
    {outlet::banMenuItem, false, false},
    {outlet::quitMenuItem, true, false},
    {outlet::prefsMenuItem, true, false},
    {outlet::checkUpdateMenuItem, true, false},
    // Another program's run is attached to only while this one has none.
    {outlet::attachMenuItem, true, false},
    {outlet::detachMenuItem, false, false},
};

}  // namespace

class AdministratorTest : public QObject, test::DesktopFixture<ScaledClock> {
    Q_OBJECT

  public:
    AdministratorTest() : DesktopFixture(30.0) {}

  private:
    std::unique_ptr<test::TempDir> game;
    // The first poll comes 30 server seconds after the launch: one real second here.
    // The button each alert is answered with, by title; the first button otherwise.
    std::map<std::string, std::string> answers;
    std::vector<std::string> alertTitles;

    ui::MainWindow& mainWindow() { return frontEnd->mainWindow(); }
    ui::ManagementWindow& managementWindow() { return frontEnd->managementWindow(); }

    QAction* menuItem(Outlet o) {
        auto* action = frontEnd->menus().findChild<QAction*>(qname(o));
        if (!action) qFatal("no menu item %s", std::string(o).c_str());
        return action;
    }

    // Leaving the field ends the entry.
    void typeInto(QLineEdit* edit, const QString& text) {
        DesktopFixture::typeInto(edit, text, Qt::Key_Tab);
    }
    static void click(QPushButton* b) {
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName() + " is disabled"));
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static void clickRow(QTableWidget* table, int row, int column = 0) {
        QTableWidgetItem* item = table->item(row, column);
        QVERIFY(item);
        table->scrollToItem(item);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(item).center());
        QCoreApplication::processEvents();
    }
    static int rowOf(QTableWidget* table, const QString& text, int column = 0) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, column) && table->item(r, column)->text() == text) return r;
        }
        return -1;
    }

    void checkMenuStates(bool running, const char* when) {
        for (const MenuState& s : menuStates) {
            const bool wanted = running ? s.running : s.idle;
            const QString what = QStringLiteral("%1 %2").arg(qname(s.item), QLatin1String(when));
            QVERIFY2(app->controls().enabled(s.item) == wanted, qPrintable(what + " (model)"));
            QVERIFY2(menuItem(s.item)->isEnabled() == wanted, qPrintable(what + " (menu)"));
        }
        QCOMPARE(mainWidget<QPushButton>(outlet::launchButton)->isEnabled(), !running);
    }

    void launchAndWaitForPlayers(int players) {
        click(mainWidget<QPushButton>(outlet::launchButton));
        QTRY_VERIFY_WITH_TIMEOUT(managementWindow().isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(managementWidget<QTableWidget>(outlet::playerTable)->rowCount(),
                                  players, 10000);
    }

  private slots:
    void init() {
        game = std::make_unique<test::TempDir>();
        test::makeStandinGameFolder(game->path());
        std::filesystem::create_directory(game->file("mainta"));
        test::makeMapArchive(game->file("main/zzcustom.pk3"), {"maps/dm/custom_arena.bsp"});
        qputenv("STANDIN_HUMANS", "3");
        qputenv("STANDIN_MAP_DELAY_MS", "0");
        qputenv("STANDIN_STEP_MS", "100000");  // the players stay put while the test works

        answers.clear();
        alertTitles.clear();
        platform.alertResponder = [this](const AlertRequest& a) {
            alertTitles.push_back(a.title);
            qInfo("alert: %s / %s", a.title.c_str(), a.message.c_str());
            const auto it = answers.find(a.title);
            if (it == answers.end()) return 0;
            for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                if (a.buttons[i] == it->second) return int(i);
            }
            qFatal("alert %s has no button %s", a.title.c_str(), it->second.c_str());
        };
        makeApp();
        makeFrontEnd();
        mainWindow().show();
        // Start-up as the program runs it, on this game folder, without the update check.
        frontEnd->shell().applicationDidFinishLaunching({false, game->path()});
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // Whatever happened, no stand-in outlives the test.
        if (app) {
            if (auto& task = app->launchController().session().myTask) task->terminate();
            QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 10000);
        }
        endDesktop();
        game.reset();
        for (const char* v : {"STANDIN_HUMANS", "STANDIN_MAP_DELAY_MS", "STANDIN_STEP_MS"}) {
            qunsetenv(v);
        }
    }

    void aWholeSessionFromOpeningToQuitting() {
        // A document to open: named, saved, and put away with New.
        const std::string document = game->file("front.corvanebrk");
        platform.savePanelResponder = [&document](const SavePanelRequest&) { return document; };
        platform.openPanelResponder = [&document](const OpenPanelRequest&) { return document; };
        typeInto(mainWidget<QLineEdit>(outlet::serverName), QStringLiteral("Front line"));
        frontEnd->menus().fileSaveAs->trigger();
        QVERIFY(std::filesystem::exists(document));
        frontEnd->menus().fileNew->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Mac OSX power server"));

        // Open it.
        frontEnd->menus().fileOpen->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(), QStringLiteral("Front line"));
        QVERIFY(!mainWindow().isWindowModified());

        // Put the custom map into the rotation.
        settingsTabs()->setCurrentIndex(settingsTabs()->count() - 1);
        QCoreApplication::processEvents();
        auto* available = mainWidget<QTableWidget>(outlet::availableMaps);
        auto* rotation = mainWidget<QTableWidget>(outlet::selectedMaps);
        const int rotationBefore = rotation->rowCount();
        const int custom = rowOf(available, QStringLiteral("dm/custom_arena"));
        QVERIFY(custom >= 0);
        clickRow(available, custom);
        click(mainWidget<QPushButton>(outlet::addButton));
        QCOMPARE(rotation->rowCount(), rotationBefore + 1);
        QCOMPARE(rotation->item(rotationBefore, 0)->text(), QStringLiteral("dm/custom_arena"));

        // Ban an address by hand.
        settingsTabs()->setCurrentIndex(2);
        QCoreApplication::processEvents();
        const Outlet octets[] = {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3,
                                 outlet::ipAddress4};
        const char* parts[] = {"10", "1", "2", "3"};
        for (int i = 0; i < 4; ++i) typeInto(mainWidget<QLineEdit>(octets[i]), parts[i]);
        click(mainWidget<QPushButton>(outlet::addIPButton));
        auto* bans = mainWidget<QTableWidget>(outlet::bannedList);
        QVERIFY(rowOf(bans, QStringLiteral("10.1.2.3")) >= 0);
        QVERIFY(mainWindow().isWindowModified());

        // Save.
        frontEnd->menus().fileSave->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!mainWindow().isWindowModified());
        QVERIFY(!app->docController().serverEdited());

        // Launch and watch: the console fills, then the first poll fills the player table.
        launchAndWaitForPlayers(3);
        if (QTest::currentTestFailed()) return;
        auto* console = managementWidget<QPlainTextEdit>(outlet::theText);
        QVERIFY(console->toPlainText().contains(QStringLiteral("Loading map")));
        QCOMPARE(managementWidget<QLabel>(outlet::manServerName)->text(),
                 QStringLiteral("Front line"));
        auto* players = managementWidget<QTableWidget>(outlet::playerTable);
        QCOMPARE(players->item(0, 1)->data(Qt::DisplayRole).typeId(), QMetaType::QString);

        // Kick the first player.
        clickRow(players, 0, 1);
        click(managementWindow().kickButton());
        QTRY_COMPARE_WITH_TIMEOUT(players->item(0, 1)->text(), QStringLiteral("------- KICKED!"),
                                  5000);

        // Ban the second from the table: the question is answered "OK".
        answers["There are players connected"] = "OK";
        const QString address = players->item(1, 4)->text();
        QVERIFY(!address.isEmpty());
        clickRow(players, 1, 1);
        const std::size_t alertsBefore = alertTitles.size();
        click(managementWindow().banButton());
        QCOMPARE(alertTitles.size(), alertsBefore + 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromStdString(app->controls().text(outlet::bannedListString))
                .contains(address),
            5000);

        // Change the map: the second entry of the live map menu.
        auto* maps = managementWidget<QComboBox>(outlet::mapSelector);
        auto* change = managementWidget<QPushButton>(outlet::mapSelectorButton);
        QVERIFY(maps->count() > 2);
        QVERIFY(!change->isEnabled());
        maps->setCurrentIndex(2);
        emit maps->activated(2);
        QTRY_VERIFY_WITH_TIMEOUT(change->isEnabled(), 2000);
        const QString newMap = maps->itemText(2);
        click(change);
        QTRY_VERIFY_WITH_TIMEOUT(
            console->toPlainText().contains(QStringLiteral("Loading map ") + newMap), 5000);

        // Quit: asked because players are on, answered "OK".
        click(managementWidget<QPushButton>(outlet::manQuitButton));
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow().isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!managementWindow().isVisible(), 5000);

        // Back, idle, with the run's ban in the list and the document edited by it.
        QVERIFY(mainWidget<QPushButton>(outlet::launchButton)->isEnabled());
        QVERIFY(rowOf(bans, address) >= 0);
        QVERIFY(rowOf(bans, QStringLiteral("10.1.2.3")) >= 0);
        QVERIFY(app->docController().serverEdited());
        QVERIFY(mainWindow().isWindowModified());
        QVERIFY(!std::filesystem::exists(game->file("main/corvanebrk.cfg")));
    }

    // "Restart server" warns the players a minute ahead (two real seconds here), quits and
    // launches again; the count says so. A second one is called off with "Cancel restart".
    void aRestartAskedForAndOneCalledOff() {
        launchAndWaitForPlayers(3);
        if (QTest::currentTestFailed()) return;
        auto* console = managementWidget<QPlainTextEdit>(outlet::theText);
        auto* count = managementWidget<QLabel>(outlet::manRestartCount);
        QCOMPARE(count->text(), QStringLiteral("Restarts since the launch: 0"));
        click(managementWindow().restartButton());
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(
                                     QStringLiteral("---- The server restarts in 1 minute...")),
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("Restarts since the launch: 1"),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(managementWindow().isVisible(), 5000);
        // The new run's first poll has listed the players, so there is someone to warn.
        QTRY_VERIFY_WITH_TIMEOUT(
            app->run().status().phase == RunPhase::running && app->run().players().size() == 3,
            10000);

        menuItem(outlet::restartMenuItem)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(
                                     QStringLiteral("---- The server restarts in 1 minute...")),
                                 5000);
        click(managementWindow().cancelRestartButton());
        QTRY_VERIFY_WITH_TIMEOUT(
            console->toPlainText().contains(QStringLiteral("---- The restart is cancelled...")),
            5000);
        QTest::qWait(3000);  // past the minute the players were given
        QVERIFY(app->launchController().runInProgress());
        QCOMPARE(app->run().status().phase, RunPhase::running);
        QCOMPARE(count->text(), QStringLiteral("Restarts since the launch: 1"));
    }

    void menuItemsFollowTheRun() {
        checkMenuStates(false, "before the launch");
        launchAndWaitForPlayers(3);
        if (QTest::currentTestFailed()) return;
        checkMenuStates(true, "during the run");
        // One selected player enables Kick and Ban, menu items and buttons alike.
        auto* players = managementWidget<QTableWidget>(outlet::playerTable);
        players->selectRow(1);
        for (const Outlet o : {outlet::kickMenuItem, outlet::banMenuItem}) {
            QTRY_VERIFY_WITH_TIMEOUT(menuItem(o)->isEnabled(), 2000);
        }
        QVERIFY(managementWindow().kickButton()->isEnabled());
        QVERIFY(managementWindow().banButton()->isEnabled());
        players->clearSelection();
        QTRY_VERIFY_WITH_TIMEOUT(!menuItem(outlet::kickMenuItem)->isEnabled(), 2000);
        QVERIFY(!managementWindow().banButton()->isEnabled());
        // Choosing a map enables the map item; the menu is shared with the main window.
        auto* maps = managementWidget<QComboBox>(outlet::mapSelector);
        maps->setCurrentIndex(1);
        emit maps->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(menuItem(outlet::mapMenuItem)->isEnabled(), 2000);

        answers["There are players connected"] = "OK";
        menuItem(outlet::stopMenuItem)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 15000);
        QCoreApplication::processEvents();
        checkMenuStates(false, "after the shutdown");
    }
};

QTEST_MAIN(AdministratorTest)
#include "AdministratorTest.moc"
