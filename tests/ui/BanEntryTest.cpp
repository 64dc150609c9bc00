// The four octet fields of the ban list in the real main window: digits only, three at
// most, "." and a full field move on, a paste replaces the selection (an address fills the
// fields, anything that does not fit is refused), and Add is usable only for a whole address.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "DesktopFixture.h"
#include "app/CorvaneApp.h"
#include "banlist/BanAddress.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Drives the real main window with synthetic keys, clipboard pastes, drag events and clicks, then
// reads back the octet fields, the ban table, the control model, the alert titles and the beep
// count. The test framework calls init before each test and cleanup after it, so a test begins
// with a newly made app and front end, and widgets are looked up by object name at each use
// instead of being kept. Typing helpers send keys to the focused widget, so the window must be
// active and its server tab showing first. The paste cases come from a data table whose rows give
// the state before, the clipboard text and the expected result.
class BanEntryTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // Alert titles in the order shown, gathered by the responder that init installs. The test
    // object outlives a single test, so init empties the list.
    std::vector<std::string> alerts;

    // The index must be 0 to 3, as nothing checks it before the array is read. findChild gives
    // null when no widget has the name, and callers use the result unchecked.
    QLineEdit* octet(int i) {
        const Outlet names[] = {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3,
                                outlet::ipAddress4};
        const Outlet o = names[i];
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
    QStringList bans() {
        auto* table = frontEnd->mainWindow().findChild<QTableWidget*>(QStringLiteral("bannedList"));
        QStringList out;
        // Column 0 holds the address. QTableWidget::item returns null for a cell that was never
        // set, so this relies on each row having one there.
        for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, 0)->text();
        return out;
    }
    // Types key by key into whichever field has the focus, as the administrator does.
    void typeOn(const QString& keys) {
        for (const QChar c : keys) {
            // The focused widget is asked for again at each key, because the previous key may have
            // moved the focus to the next field.
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    void typeAt(int field, const QString& keys) {
        // With the old text selected, the first digit replaces it: a field holding "1" becomes
        // "10" when "10" is typed, not "110".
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
        alerts.clear();
        // Answers alerts without a user: the index of the "No" button if there is one, so 1 for
        // {"Yes", "No"}, otherwise 0, the first button.
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a.title);
            for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                if (a.buttons[i] == "No") return int(i);
            }
            return 0;
        };
        makeApp();
        makeFrontEnd();
        // A widget on a hidden tab page can't take the keyboard focus, so the page with the octet
        // fields has to be current before a test types.
        settingsTabs()->setCurrentIndex(2);  // Server
        frontEnd->mainWindow().show();
        QApplication::setActiveWindow(&frontEnd->mainWindow());
        // Activation is asynchronous, and until it happens QApplication::focusWidget() can be
        // null, which typeOn would pass straight to keyClick.
        QVERIFY(QTest::qWaitForWindowActive(&frontEnd->mainWindow()));
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // Focus is given up while the window still exists, so focus-out handling runs before
        // endDesktop begins.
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
        // "192" fills the first field and moves on, so the "." after it arrives in an empty field
        // and stays there; the same happens after "168". The "." after "1" does move, since that
        // field isn't full.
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
        typeAt(0, QStringLiteral("10.100.7.8"));
        QCOMPARE(fields(), QStringList({"10", "100", "7", "8"}));
    }

    void aFullFieldMovesOnAndLettersAreRefused() {
        octet(0)->setFocus();
        typeOn(QStringLiteral("10a"));
        QCOMPARE(octet(0)->text(), QStringLiteral("10"));
        QCOMPARE(QApplication::focusWidget(), octet(0));
        typeOn(QStringLiteral("0"));  // three digits: on to the next
        QCOMPARE(octet(0)->text(), QStringLiteral("100"));
        QCOMPARE(QApplication::focusWidget(), octet(1));
        // The first three digits fill the second field and move the focus, so the fourth lands in
        // the third field.
        typeOn(QStringLiteral("2555"));
        QCOMPARE(octet(1)->text(), QStringLiteral("255"));
        QCOMPARE(octet(2)->text(), QStringLiteral("5"));
        typeOn(QStringLiteral("-"));
        QCOMPARE(octet(2)->text(), QStringLiteral("5"));
        // The first Backspace removes the "5"; the second finds the field empty and returns to the
        // field before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);  // empty: back
        QCOMPARE(QApplication::focusWidget(), octet(1));
    }

    void outOfRangeOctetsKeepAddDisabled() {
        typeAt(0, QStringLiteral("10.0.0.256"));
        // Typing limits a field to three digits but not to 255, so "256" stays visible and the
        // range shows in the Add button instead.
        QCOMPARE(fields(), QStringList({"10", "0", "0", "256"}));
        QVERIFY(!addButton()->isEnabled());
        octet(3)->selectAll();
        // Relies on the focus still being in the last field, which is full but has no next one.
        // "25" replaces the selected "256", giving 10.0.0.25.
        typeOn(QStringLiteral("25"));
        QVERIFY(addButton()->isEnabled());
    }

    // The fields as they were before a paste, the model told as typing tells it.
    void setFields(const QStringList& texts) {
        for (int i = 0; i < 4; ++i) {
            octet(i)->setText(texts[i]);
            // QLineEdit::setText doesn't emit textEdited, which is sent for user edits, so it is
            // emitted by hand to keep the model in step with the field.
            emit octet(i)->textEdited(texts[i]);
        }
        QCoreApplication::processEvents();
    }
    // The field pasted into, with the part of its text the administrator selected (a
    // length of 0: the cursor at start).
    void focusAt(int field, int start, int length) {
        octet(field)->setFocus();
        if (length > 0) {
            octet(field)->setSelection(start, length);
        } else {
            octet(field)->setCursorPosition(start);
        }
    }
    void checkFieldsAndModel(const QStringList& expected) {
        // A failing QCOMPARE returns from this helper alone; the test is marked failed, but the
        // caller carries on with its next line.
        QCOMPARE(fields(), expected);
        const Outlet names[] = {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3,
                                outlet::ipAddress4};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(QString::fromStdString(app->controls().text(names[i])), expected[i]);
        }
        bool whole = true;
        // Add must be enabled exactly when all four octets are complete, so {"", "20", "30", ""}
        // expects it disabled.
        for (const QString& f : expected) whole = whole && isCompleteOctet(f.toStdString());
        QCOMPARE(addButton()->isEnabled(), whole);
    }

    void aPasteReplacesTheSelectionOrIsRefused_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("after");  // empty: refused, the fields as before
        const QStringList full{"192", "168", "1", "5"};
        const QStringList none{"", "", "", ""};
        // A list with no entries marks refusal, which stays distinct from a result of four empty
        // strings.
        const QStringList refused;
        QTest::newRow("address over a whole field")
            << QStringList{"192", "", "", ""} << 0 << 0 << 3 << "10.1.2.3"
            << QStringList{"10", "1", "2", "3"};
        // The pasted text begins as the replaced one did.
        QTest::newRow("address over its own start")
            << QStringList{"10", "", "", ""} << 0 << 0 << 2 << "10.1.2.3"
            << QStringList{"10", "1", "2", "3"};
        QTest::newRow("address over part of a field")
            << full << 0 << 1 << 1 << "10.1.2.3" << QStringList{"10", "1", "2", "3"};
        // A whole address fills from the first field even when pasted into the last, and the
        // surrounding space and newline are dropped.
        QTest::newRow("address into the last field, blanks around")
            << full << 3 << 0 << 1 << " 10.1.2.3\n"
            << QStringList{"10", "1", "2", "3"};
        QTest::newRow("address into empty fields")
            << none << 0 << 0 << 0 << "10.20.30.40" << QStringList{"10", "20", "30", "40"};
        // Two parts pasted into the third field fill the third and fourth; the first two keep
        // their text.
        QTest::newRow("part, from the field pasted into")
            << full << 2 << 0 << 1 << "7.8" << QStringList{"192", "168", "7", "8"};
        QTest::newRow("part ending in a dot")
            << none << 1 << 0 << 0 << "20.30." << QStringList{"", "20", "30", ""};
        // The second part would need a fifth field, so neither part is taken.
        QTest::newRow("part that does not fit") << full << 3 << 0 << 1 << "1.2" << refused;
        // Replacing the "9" of "192" with "5" leaves "1", "5", "2", hence 152.
        QTest::newRow("octet over the selection")
            << full << 0 << 1 << 1 << "5" << QStringList{"152", "168", "1", "5"};
        QTest::newRow("octet at the cursor") << QStringList{"19", "", "", ""} << 0 << 2 << 0 << "2"
                                             << QStringList{"192", "", "", ""};
        QTest::newRow("octet over its own start")
            << full << 1 << 0 << 3 << "16" << QStringList{"192", "16", "1", "5"};
        // With the cursor after "192" the result would be "1921", four digits.
        QTest::newRow("octet too long for the field") << full << 0 << 3 << 0 << "1" << refused;
        // Pasting is stricter than typing here: "300" has three digits but is refused outright.
        QTest::newRow("octet out of range") << none << 0 << 0 << 0 << "300" << refused;
        QTest::newRow("not an address") << full << 0 << 0 << 3 << "10.20.x.40" << refused;
        QTest::newRow("address and port") << full << 0 << 0 << 3 << "10.1.2.3:12203" << refused;
        QTest::newRow("five parts") << full << 0 << 0 << 3 << "1.2.3.4.5" << refused;
        QTest::newRow("words") << full << 1 << 0 << 3 << "abc" << refused;
    }
    void aPasteReplacesTheSelectionOrIsRefused() {
        QFETCH(QStringList, before);
        QFETCH(int, field);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, after);
        setFields(before);
        focusAt(field, start, length);
        QApplication::clipboard()->setText(clipboard);
        // The counter runs on, so the difference counts this paste alone: one beep for a refusal,
        // none for an accepted paste.
        const int beeps = platform.beeps;
        QTest::keySequence(octet(field), QKeySequence::Paste);
        QCoreApplication::processEvents();
        checkFieldsAndModel(after.isEmpty() ? before : after);
        QCOMPARE(platform.beeps - beeps, after.isEmpty() ? 1 : 0);
    }

    // The fault that banned 0.1.2.3: the address pasted over "192" is the one Add bans.
    void anAddressPastedOverAFieldIsTheOneBanned() {
        setFields({"192", "", "", ""});
        focusAt(0, 0, 3);
        QApplication::clipboard()->setText(QStringLiteral("10.1.2.3"));
        QTest::keySequence(octet(0), QKeySequence::Paste);
        QCoreApplication::processEvents();
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(bans(), QStringList({"10.1.2.3"}));
    }

    // The context menu's Paste and a drop are pastes too.
    void theMenusPasteAndADropArePastes() {
        setFields({"10", "", "", ""});
        focusAt(0, 0, 2);
        QApplication::clipboard()->setText(QStringLiteral("10.1.2.3"));
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                    octet(0)->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(octet(0), &menuEvent);
        QMenu* menu = nullptr;
        // The line edit opens its own menu and hands out no pointer to it, so the visible QMenu
        // among the top-level widgets is taken.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        }
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // The action's text may carry a shortcut after the label, so the start is compared,
            // using Qt's own translation of it.
            if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        QCoreApplication::processEvents();
        checkFieldsAndModel({"10", "1", "2", "3"});

        setFields({"10", "", "", ""});
        octet(0)->setFocus();
        QMimeData dropped;
        dropped.setText(QStringLiteral("10.9.8.7"));
        // The lambda holds the mime data by reference, so text set later is what the next drop
        // delivers. A drag-enter goes before the drop, as in a real drag.
        const auto dropOn = [&dropped](QLineEdit* field) {
            const QPointF at(field->width() - 2, field->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(field, &enter);
            QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &drop);
            QCoreApplication::processEvents();
        };
        dropOn(octet(0));
        checkFieldsAndModel({"10", "9", "8", "7"});
        const int beeps = platform.beeps;
        // Two parts don't fit from the last field, so the drop is refused like a paste: fields
        // unchanged and one beep.
        dropped.setText(QStringLiteral("1.2"));
        dropOn(octet(3));
        checkFieldsAndModel({"10", "9", "8", "7"});
        QCOMPARE(platform.beeps - beeps, 1);
    }

    void theRefusedAndDuplicateAddressesStillAlert() {
        typeAt(0, QStringLiteral("127.0.0.1"));
        QTest::mouseClick(addButton(), Qt::LeftButton);
        typeAt(0, QStringLiteral("10.0.0.9"));
        QTest::mouseClick(addButton(), Qt::LeftButton);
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
        // If this raises a question offering "No", the responder from init picks it, so the test
        // doesn't wait for a user.
        frontEnd->menus().fileNew->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fields(), QStringList({"", "", "", ""}));
        QVERIFY(!addButton()->isEnabled());
        QCOMPARE(bans(), QStringList());

        // Fills the fields again so that the defaults button has something to empty.
        typeAt(0, QStringLiteral("10.0.0.8"));
        QVERIFY(addButton()->isEnabled());
        QTest::mouseClick(frontEnd->mainWindow().findChild<QPushButton*>(
                              QStringLiteral("setServerDefaultsButton")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(fields(), QStringList({"", "", "", ""}));
        QVERIFY(!addButton()->isEnabled());
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The .moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(BanEntryTest)
#include "BanEntryTest.moc"
