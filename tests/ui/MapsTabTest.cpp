// The Maps page of the real main window, offscreen, over a real game folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "DesktopFixture.h"
#include "Gate.h"
#include "MapArchives.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"
#include "maps/ArchiveLister.h"

using namespace corvane;

// Clicks through the Maps page, and some controls of the Game, General and Server pages, with map
// discovery running over a temporary game folder that holds a small archive. Discovery calls a
// lister that first passes a gate and then lists the archive for real, so a test can hold the
// search halfway and look at the window meanwhile. Each test starts with the maps found, the Maps
// page in front and the document marked as unedited. Results are compared in the tables, their
// headers, the model's text and the document's edited mark.
class MapsTabTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // One test object serves the whole run, so both folders outlive a single test. An archive
    // added by one test is still there for those declared after it, which matters to any test that
    // counts maps.
    test::TempDir game;
    test::TempDir cache;
    // Each listing passes it; open unless a test holds discovery.
    test::Gate listing{test::Gate::Start::open};

    // Clicks the first cell of a row as a user would. Item rectangles are in the viewport's
    // coordinates, so the event goes to the viewport and not to the table, and the row is scrolled
    // into view first, since a click on a row outside it would miss.
    void click(QTableWidget* table, int row, Qt::KeyboardModifiers modifiers) {
        QTableWidgetItem* item = table->item(row, 0);
        QVERIFY(item);
        table->scrollToItem(item);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualItemRect(item).center());
        QCoreApplication::processEvents();
    }

    // A check box takes clicks on its box and label only, not on the rest of its row.
    static void tick(QCheckBox* box) {
        // Eight pixels from the left edge, at half the height, falls on the box itself.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        QCoreApplication::processEvents();
    }

    static QString header(QTableWidget* table) {
        return table->horizontalHeaderItem(0) ? table->horizontalHeaderItem(0)->text() : QString();
    }

  private slots:
    void init() {
        // From the second test on the folder exists already; create_directory() then returns false
        // and does not throw.
        std::filesystem::create_directory(game.file("main"));
        test::makeMapArchive(game.file("main/custom.pk3"), {"maps/dm/custom_arena.bsp"});
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        makeApp();
        makeFrontEnd();
        QTabWidget* tabs = settingsTabs();
        // Maps is the last page. It has to be in front for mouse clicks to find its tables laid
        // out.
        tabs->setCurrentIndex(tabs->count() - 1);
        frontEnd->mainWindow().show();
        app->controls().setText(outlet::gameFolder, game.path());
        MapDiscoveryOptions discovery;
        discovery.cacheFile = cache.file("map-archives");
        // The gate comes before the real listing, so a closed gate holds discovery before it
        // learns anything about the archive.
        discovery.lister = [this](const std::string& tool, const std::string& folder,
                                  const std::string& archive) {
            listing.pass();
            return listArchive(tool, folder, archive);
        };
        // The options and the folder have to be set before getMapsFromDisk(), which starts the
        // search that uses them.
        app->docController().maps().useDiscovery(std::move(discovery));
        app->docController().maps().getMapsFromDisk();
        QTRY_VERIFY(app->docController().maps().mapsReady());
        // Clears the edited mark after the set-up, so that a mark seen later comes from the test's
        // own action.
        app->docController().setServerEdited(false);
        QCoreApplication::processEvents();
    }

    void cleanup() { endDesktop(); }

    void showsTheSixGameTypes() {
        auto* type = mainWidget<QComboBox>(outlet::gameType);
        QCOMPARE(type->count(), 6);
        // The sixth type has index 5; the End key in a later test relies on that.
        QCOMPARE(type->itemText(5), QStringLiteral("Liberation"));
        QCOMPARE(type->currentIndex(), 0);
    }

    void addingTwoSelectedMapsAppendsThemToTheRotation() {
        auto* available = mainWidget<QTableWidget>(outlet::availableMaps);
        auto* rotation = mainWidget<QTableWidget>(outlet::selectedMaps);
        QCOMPARE(available->rowCount(), 19);
        QCOMPARE(header(available), QStringLiteral("Available maps (19)"));
        QCOMPARE(header(rotation), QStringLiteral("Maps in rotation (11)"));

        click(available, 12, Qt::NoModifier);
        // Control adds the row to the selection; a plain second click would replace row 12 by row
        // 18.
        click(available, 18, Qt::ControlModifier);
        QCOMPARE(app->controls().selection(outlet::availableMaps), (std::vector<int>{12, 18}));
        QTest::mouseClick(mainWidget<QPushButton>(outlet::addButton), Qt::LeftButton);
        QCoreApplication::processEvents();

        const auto& maps = app->docController().maps().selectedMapArray();
        // The rotation had 11 maps, so the two new ones take indexes 11 and 12, in the order of
        // their rows.
        QCOMPARE(int(maps.size()), 13);
        QCOMPARE(maps[11], std::string("dm/mohdm2"));
        QCOMPARE(maps[12], std::string("dm/custom_arena"));
        QCOMPARE(rotation->rowCount(), 13);
        QCOMPARE(rotation->item(11, 0)->text(), QStringLiteral("dm/mohdm2"));
        QCOMPARE(rotation->item(12, 0)->text(), QStringLiteral("dm/custom_arena"));
        QCOMPARE(header(rotation), QStringLiteral("Maps in rotation (13)"));
        // Adding copies a map: the available list still has its 19.
        QCOMPARE(header(available), QStringLiteral("Available maps (19)"));
        QVERIFY(app->controls().text(outlet::mapRotation).ends_with(" dm/mohdm2 dm/custom_arena"));
        QVERIFY(app->docController().serverEdited());
    }

    void choosingAGameTypeResetsTheRotation() {
        auto* type = mainWidget<QComboBox>(outlet::gameType);
        type->setFocus();
        // End picks the last type, index 5.
        QTest::keyClick(type, Qt::Key_End);
        QCoreApplication::processEvents();
        QCOMPARE(app->controls().integer(outlet::gameType), 5);
        QCOMPARE(mainWidget<QTableWidget>(outlet::selectedMaps)->rowCount(), 4);
        // The rotation is reset at once, but the available list is filled by a new search, so its
        // header is waited for.
        QTRY_COMPARE(header(mainWidget<QTableWidget>(outlet::availableMaps)),
                     QStringLiteral("Available maps (4)"));
        QVERIFY(app->docController().serverEdited());
    }

    // While the archives are listed the table says so and the window goes on answering;
    // then the maps come.
    void looksForMapsWithoutHoldingTheWindow() {
        auto* available = mainWidget<QTableWidget>(outlet::availableMaps);
        // Without the stored listings the archives have to be listed again, which brings the
        // search to the gate.
        std::filesystem::remove(cache.file("map-archives"));
        test::makeMapArchive(game.file("main/second.pk3"), {"maps/dm/second_arena.bsp"});
        // Closed before the click, so the search cannot finish before the window has been looked
        // at.
        listing.close();
        QTest::mouseClick(mainWidget<QPushButton>(outlet::refreshButton), Qt::LeftButton);
        QVERIFY(listing.reached(1));
        QCoreApplication::processEvents();
        QCOMPARE(header(available), QStringLiteral("Looking for maps..."));
        QCOMPARE(available->rowCount(), 0);

        auto* type = mainWidget<QComboBox>(outlet::gameType);
        bool timerFired = false;
        // The timer can fire only if the event loop runs, which shows that the search does not
        // block the window.
        QTimer::singleShot(10, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);
        type->setFocus();
        QTest::keyClick(type, Qt::Key_Down);  // Team Match: the newest request wins
        QCoreApplication::processEvents();
        QCOMPARE(type->currentIndex(), 1);
        QCOMPARE(header(available), QStringLiteral("Looking for maps..."));
        QVERIFY(!app->docController().maps().mapsReady());

        listing.open();
        // The 19 maps and second_arena make 20. The archives' maps take the last two rows, 18 and
        // 19.
        QTRY_COMPARE(header(available), QStringLiteral("Available maps (20)"));
        QCOMPARE(available->item(18, 0)->text(), QStringLiteral("dm/custom_arena"));
        QCOMPARE(available->item(19, 0)->text(), QStringLiteral("dm/second_arena"));
        QVERIFY(app->controls().text(outlet::availableMapList).ends_with(" dm/second_arena"));
    }

    void addingAnAddressShowsItSelected() {
        for (const Outlet o :
             {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3, outlet::ipAddress4}) {
            auto* field = mainWidget<QLineEdit>(o);
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("7"));
        }
        QCoreApplication::processEvents();  // Add follows the fields through the model
        QTest::mouseClick(mainWidget<QPushButton>(outlet::addIPButton), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* table = mainWidget<QTableWidget>(outlet::bannedList);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("7.7.7.7"));
        QVERIFY(table->item(0, 0)->isSelected());
        // Remove acts on the selected row, so it becomes usable as soon as the new address is
        // selected.
        QVERIFY(mainWidget<QPushButton>(outlet::removeIPButton)->isEnabled());
    }

    void checkBoxesMarkTheDocumentAndSwitchesApplyTheirRule() {
        QTabWidget* tabs = settingsTabs();
        // A page has to be in front before a box on it can be clicked.
        tabs->setCurrentIndex(3);  // Game
        QCoreApplication::processEvents();
        tick(mainWidget<QCheckBox>(outlet::setAllowCheating));
        QCoreApplication::processEvents();
        QVERIFY(app->docController().serverEdited());
        // Cleared between the two boxes, so the second check cannot pass on the mark left by the
        // first.
        app->docController().setServerEdited(false);
        tabs->setCurrentIndex(0);  // General
        QCoreApplication::processEvents();
        tick(mainWidget<QCheckBox>(outlet::enableServMess));
        QCoreApplication::processEvents();
        QVERIFY(app->docController().serverEdited());
        // The box governs its message field: after this click the text can no longer be edited.
        QVERIFY(!mainWidget<QPlainTextEdit>(outlet::servMessText)->isEnabled());
    }

    void theServerDefaultButtonEmptiesTheBanList() {
        // Puts in one address to start from, so that the empty table below is the button's work.
        app->docController().banList().setEntries({"1.2.3.4"});
        QCoreApplication::processEvents();
        QCOMPARE(mainWidget<QTableWidget>(outlet::bannedList)->rowCount(), 1);
        settingsTabs()->setCurrentIndex(2);  // Server
        QCoreApplication::processEvents();
        QTest::mouseClick(mainWidget<QPushButton>(outlet::setServerDefaultsButton), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(mainWidget<QTableWidget>(outlet::bannedList)->rowCount(), 0);
        QCOMPARE(mainWidget<QLineEdit>(outlet::ipAddress1)->text(), QString());
        QVERIFY(!mainWidget<QPushButton>(outlet::addIPButton)->isEnabled());
        QVERIFY(!mainWidget<QPushButton>(outlet::removeIPButton)->isEnabled());
        // Neither filling the list from the program nor the reset counts as an edit by the user.
        QVERIFY(!app->docController().serverEdited());
    }
};

QTEST_MAIN(MapsTabTest)
#include "MapsTabTest.moc"
