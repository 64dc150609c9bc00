// The four octet fields of the ban list in the real main window: digits only, three at
// most, "." and a full field move on, a pasted address fills all four, and Add is usable
// only for a whole address.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "DesktopFixture.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Drives the real main window with key presses, clicks and pastes, then reads back the four
// fields, the state of Add and the ban table. Each test gets a new application and front end from
// init, which also records alert titles, and cleanup takes them down again. Keys go to whichever
// field has the focus at that moment, so the window's own focus moves decide where each digit
// lands. The typing helpers therefore need the window active and the Server tab in front, which
// init sees to.
class BanEntryTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    std::vector<std::string> alerts;

    // Takes 0 to 3, left to right, with no range check. The field is looked up anew on each call
    // because every test has its own window, so a pointer must not be kept from one test to the
    // next.
    QLineEdit* octet(int i) {
        const Outlet names[] = {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3,
                                outlet::ipAddress4};
        const Outlet o = names[i];
        // The outlet's text is also the widget's object name. Its length is passed along, so the
        // text need not end in a null character.
        return frontEnd->mainWindow().findChild<QLineEdit*>(
            QString::fromUtf8(o.data(), int(o.size())));
    }
    QPushButton* addButton() {
        return frontEnd->mainWindow().findChild<QPushButton*>(QStringLiteral("addIPButton"));
    }
    QStringList fields() {
        QStringList out;
        for (int i = 0; i < 4; ++i) out << octet(i)->text();
        return out;
    }
    // Reads the address column from top to bottom; a table without rows gives an empty list.
    QStringList bans() {
        auto* table = frontEnd->mainWindow().findChild<QTableWidget*>(QStringLiteral("bannedList"));
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, 0)->text();
        return out;
    }
    // Types key by key into whichever field has the focus, as the administrator does.
    void typeOn(const QString& keys) {
        for (const QChar c : keys) {
            // The focus is asked for again at every key. In "10.5" the "." moves it on, so the 5
            // must go to the second field, not to the one where typing began.
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            // Lets queued work finish, so the next key sees the focus and text this one led to.
            QCoreApplication::processEvents();
        }
    }
    void typeAt(int field, const QString& keys) {
        for (int i = 0; i < 4; ++i) octet(i)->selectAll();  // as a new address is typed
        octet(field)->setFocus();
        typeOn(keys);
    }
    void clearFields() {
        for (int i = 0; i < 4; ++i) {
            octet(i)->clear();
            emit octet(i)->textEdited(QString());
        }
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        // The test object lives through all the tests, so titles from the previous one would
        // otherwise still be here.
        alerts.clear();
        // Answers alerts at once in place of a user, choosing "No" where it is offered and the
        // first button otherwise: for buttons "Yes" and "No" it returns 1. The cast makes both
        // returns int, as a lambda's deduced return type requires. It is installed before the
        // application is made, so alerts raised during start-up are recorded too.
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a.title);
            for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                if (a.buttons[i] == "No") return int(i);
            }
            return 0;
        };
        makeApp();
        makeFrontEnd();
        // Has to come before any typing: a field on a hidden tab page can't take the keyboard
        // focus.
        settingsTabs()->setCurrentIndex(2);  // Server
        frontEnd->mainWindow().show();
        QApplication::setActiveWindow(&frontEnd->mainWindow());
        // Until the window is active, QApplication::focusWidget() may be null, and typeOn would
        // have nowhere to send its keys.
        QVERIFY(QTest::qWaitForWindowActive(&frontEnd->mainWindow()));
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // Gives up the focus and runs the events that follow while the window and application
        // still exist; endDesktop then takes them down.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        QCoreApplication::processEvents();
        endDesktop();
    }

    void theFieldsStartEmptyAndAddWaitsForAWholeAddress() {
        QCOMPARE(fields(), QStringList({"", "", "", ""}));
        QVERIFY(!addButton()->isEnabled());
        typeAt(0, QStringLiteral("192"));
        QVERIFY(!addButton()->isEnabled());
    }

    // The fault that banned 192.0.0.0: the whole address typed into the first field.
    void aDottedAddressTypedInTheFirstFieldFillsAllFour() {
        // "192" fills the first field and moves on by itself, so the "." after it arrives in an
        // empty field and does nothing. After the single digit "1" it is the "." that moves on.
        typeAt(0, QStringLiteral("192.168.1.5"));
        QCOMPARE(fields(), QStringList({"192", "168", "1", "5"}));
        QVERIFY(addButton()->isEnabled());
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(bans(), QStringList({"192.168.1.5"}));
    }

    void aDotAfterAFullFieldDoesNotSkipAField() {
        typeAt(0, QStringLiteral("1.."));
        QCOMPARE(QApplication::focusWidget(), octet(1));  // "." in an empty field stays
        // Mixes both ways of moving on: "10" leaves by its ".", "100" by being full. If the "."
        // after "100" moved on as well, the 7 would land in the fourth field.
        typeAt(0, QStringLiteral("10.100.7.8"));
        QCOMPARE(fields(), QStringList({"10", "100", "7", "8"}));
    }

    void aFullFieldMovesOnAndLettersAreRefused() {
        octet(0)->setFocus();
        // The refused letter must not count as a third digit, so the focus stays where it is.
        typeOn(QStringLiteral("10a"));
        QCOMPARE(octet(0)->text(), QStringLiteral("10"));
        QCOMPARE(QApplication::focusWidget(), octet(0));
        typeOn(QStringLiteral("0"));  // three digits: on to the next
        QCOMPARE(octet(0)->text(), QStringLiteral("100"));
        QCOMPARE(QApplication::focusWidget(), octet(1));
        // The first three digits fill the second field, and the fourth is typed into the third.
        typeOn(QStringLiteral("2555"));
        QCOMPARE(octet(1)->text(), QStringLiteral("255"));
        QCOMPARE(octet(2)->text(), QStringLiteral("5"));
        typeOn(QStringLiteral("-"));
        QCOMPARE(octet(2)->text(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);  // empty: back
        QCOMPARE(QApplication::focusWidget(), octet(1));
    }

    void outOfRangeOctetsKeepAddDisabled() {
        // A field takes any three digits; the range is checked for the address as a whole, so 256
        // stays visible while Add is off.
        typeAt(0, QStringLiteral("10.0.0.256"));
        QCOMPARE(fields(), QStringList({"10", "0", "0", "256"}));
        QVERIFY(!addButton()->isEnabled());
        // Makes "25" replace the 256. The keys reach this field because the last one keeps the
        // focus when it is full, having no field after it.
        octet(3)->selectAll();
        typeOn(QStringLiteral("25"));
        QVERIFY(addButton()->isEnabled());
    }

    void pastingADottedAddressFillsAllFour_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first") << 0 << "10.20.30.40" << QStringList{"10", "20", "30", "40"};
        // A whole address starts at the first field wherever it is pasted, and the space and line
        // break around it are dropped.
        QTest::newRow("third, whole") << 2 << " 10.20.30.40\n"
                                      << QStringList{"10", "20", "30", "40"};
        // A partial address starts at the field it is pasted into and leaves the others as they
        // were.
        QTest::newRow("part, from here") << 1 << "20.30" << QStringList{"", "20", "30", ""};
        // One bad part refuses the whole paste; the valid 10 and 20 are not kept.
        QTest::newRow("not an address") << 0 << "10.20.x.40" << QStringList{"", "", "", ""};
    }
    void pastingADottedAddressFillsAllFour() {
        QFETCH(int, field);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, expected);
        QApplication::clipboard()->setText(clipboard);
        octet(field)->setFocus();
        QTest::keySequence(octet(field), QKeySequence::Paste);
        QCoreApplication::processEvents();
        QCOMPARE(fields(), expected);
        // Only the rows that fill all four fields may enable Add; the partial paste must not.
        QCOMPARE(addButton()->isEnabled(), !expected.contains(QString()));
        // The application's own copy of the text has to follow the paste, not just the widget on
        // screen.
        QCOMPARE(app->controls().text(outlet::ipAddress2), expected[1].toStdString());
    }

    void theRefusedAndDuplicateAddressesStillAlert() {
        typeAt(0, QStringLiteral("127.0.0.1"));
        QTest::mouseClick(addButton(), Qt::LeftButton);
        typeAt(0, QStringLiteral("10.0.0.9"));
        QTest::mouseClick(addButton(), Qt::LeftButton);
        // The second click finds the same address because the fields keep it after a successful
        // Add. That makes it the duplicate, which alerts and adds no second row.
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(bans(), QStringList({"10.0.0.9"}));
        QCOMPARE(alerts, (std::vector<std::string>{"This IP address can not be banned",
                                                   "This IP address is already banned."}));
    }

    void newAndTheServerDefaultsEmptyTheFields() {
        typeAt(0, QStringLiteral("10.0.0.9"));
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // File New clears the half-entered address as well as the ban list, and Add has to go off
        // with it.
        frontEnd->menus().fileNew->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fields(), QStringList({"", "", "", ""}));
        QVERIFY(!addButton()->isEnabled());
        QCOMPARE(bans(), QStringList());

        typeAt(0, QStringLiteral("10.0.0.8"));
        // Checks that Add is on beforehand, so that finding it off afterwards is the work of the
        // defaults button.
        QVERIFY(addButton()->isEnabled());
        QTest::mouseClick(frontEnd->mainWindow().findChild<QPushButton*>(
                              QStringLiteral("setServerDefaultsButton")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(fields(), QStringList({"", "", "", ""}));
        QVERIFY(!addButton()->isEnabled());
    }
};

QTEST_MAIN(BanEntryTest)
#include "BanEntryTest.moc"
