// The layout against the core: every control outlet exists under its name in the windows,
// outside text shows as plain text, the main commands have shortcuts, and the windows fit
// a 1280×800 screen.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest>

#include "DesktopFixture.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Builds the program's windows over a virtual clock before each test and checks the widget trees
// as they stand, with little use of input events. The core's outlet table is the reference: its
// names are looked up among the objects of the top-level widgets and the shared menus, and each
// match must have the Qt type its kind calls for. Where a test writes through the model, it has to
// let the event loop run before it reads a widget, because the windows follow the model through
// posted updates. The other tests walk the same windows for text format, tooltips, focus order,
// shortcuts and size.
class LayoutTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // Every object of the program's windows and menus by object name.
    QMultiHash<QString, QObject*> objectsByName() {
        // A multi-hash keeps one entry per object, so when two windows hold an object of the same
        // name both are found; a plain hash would keep the last one and hide the other.
        QMultiHash<QString, QObject*> found;
        // topLevelWidgets() yields widgets alone, so the menus object is a root of its own: the
        // shared QActions are found as its children.
        QList<QObject*> roots{&frontEnd->menus()};
        for (QWidget* w : QApplication::topLevelWidgets()) roots << w;
        for (QObject* root : roots) {
            // findChildren() leaves out the object it is called on, so each root is put in by
            // itself; that is how a window is found under its own name. A dialog with a parent can
            // be met twice, as a root and as a child, which the lookups allow for by checking each
            // match.
            found.insert(root->objectName(), root);
            for (QObject* child : root->findChildren<QObject*>()) {
                if (!child->objectName().isEmpty()) found.insert(child->objectName(), child);
            }
        }
        return found;
    }

  private slots:
    // Qt Test calls this before each test function, and before each row of a data-driven one. The
    // responder is in place before the app is made, so an alert raised while it starts already has
    // an answer.
    void init() {
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        makeApp();
        makeFrontEnd();
    }

    // Runs after each test function, also when a check in it has failed and returned early.
    void cleanup() {
        QCoreApplication::processEvents();  // the model's posted updates need it alive
        endDesktop();
    }

    // The check goes from table to windows: a missing object, or one of the wrong type, fails
    // under the outlet's name. Objects that have a name but no outlet are not reported.
    void everyControlOutletIsAnObjectOfItsKind() {
        const QMultiHash<QString, QObject*> objects = objectsByName();
        int checked = 0;
        for (const OutletInfo& info : allOutlets()) {
            // A derived outlet needs no object of its name, so it is neither looked up nor
            // counted.
            if (info.kind == OutletKind::derived) continue;
            // The length goes along with the pointer, so the conversion does not depend on a zero
            // byte after the name.
            const QString name = QString::fromUtf8(info.name.data(), int(info.name.size()));
            const QList<QObject*> matches = objects.values(name);
            QVERIFY2(!matches.isEmpty(), qPrintable(name + " is no object of the windows"));
            // Each object of the name has to pass, so a stray label or layout that shares an
            // outlet's name fails too.
            for (QObject* o : matches) {
                switch (info.kind) {
                    case OutletKind::menuItem:
                        QVERIFY2(qobject_cast<QAction*>(o), qPrintable(name + " is no menu item"));
                        break;
                    case OutletKind::window: {
                        auto* w = qobject_cast<QWidget*>(o);
                        QVERIFY2(w && w->isWindow(), qPrintable(name + " is no window"));
                        break;
                    }
                    // The remaining kinds are controls: a widget inside some window. A widget that
                    // is itself a window fails here, as does an object that is no widget.
                    default:
                        QVERIFY2(
                            qobject_cast<QWidget*>(o) && !qobject_cast<QWidget*>(o)->isWindow(),
                            qPrintable(name + " is no control"));
                }
            }
            ++checked;
        }
        // An empty table would pass the loop without one check. At least 101 outlets must have
        // been looked up.
        QVERIFY(checked > 100);
        // Both menu bars show the one set of shared items.
        for (QMainWindow* w : {static_cast<QMainWindow*>(&frontEnd->mainWindow()),
                               static_cast<QMainWindow*>(&frontEnd->managementWindow())}) {
            // The bar's own actions are the menu titles; the items lie one level down. contains()
            // compares pointers, so both bars must hold the very same QAction, and a copy with
            // equal text would fail.
            QList<QAction*> items;
            for (QAction* menu : w->menuBar()->actions()) {
                if (menu->menu()) items << menu->menu()->actions();
            }
            QVERIFY(items.contains(frontEnd->menus().launch));
            QVERIFY(items.contains(frontEnd->menus().stop));
            QVERIFY(items.contains(frontEnd->menus().kick));
        }
    }

    void labelsShowOutsideTextAsPlainText() {
        // A player or a document may name itself "<b>x</b>"; it must show as typed.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            for (QLabel* label : w->findChildren<QLabel*>()) {
                if (label->objectName().isEmpty()) continue;  // a fixed title
                // A QLabel starts with Qt::AutoText, which guesses from the content and would draw
                // "<b>x</b>" as a bold x. PlainText therefore has to be set on each named label.
                QVERIFY2(label->textFormat() == Qt::PlainText,
                         qPrintable(label->objectName() + " in " + w->objectName()));
            }
        }
        app->controls().setText(outlet::manServerName, "<b>bold</b>");
        QCoreApplication::processEvents();
        auto* name =
            frontEnd->managementWindow().findChild<QLabel*>(QStringLiteral("manServerName"));
        // text() returns what was set whatever the format, so this shows that the tags were
        // neither stripped nor escaped on the way from the model; the loop above covers how they
        // are drawn.
        QCOMPARE(name->text(), QStringLiteral("<b>bold</b>"));
    }

    void everyControlSaysWhatItDoes() {
        // Names are collected, not checked one at a time, so one run reports each control that
        // lacks a tooltip.
        QStringList missing;
        for (QWidget* window : {static_cast<QWidget*>(&frontEnd->mainWindow()),
                                static_cast<QWidget*>(&frontEnd->managementWindow())}) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const bool control =
                    qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                    qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                    qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w);
                // Scroll bars are sliders to the casts above, and the inner parts of tables and
                // combo boxes match as well. Such parts have no name or one that Qt gave them, and
                // are passed over.
                if (!control || w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
                    w->objectName().startsWith("Scroll")) {  // Qt's own: the tab bar's arrows
                    continue;
                }
                if (w->toolTip().isEmpty()) missing << w->objectName();
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable("no tooltip: " + missing.join(", ")));
    }

    void tabGoesThroughTheGeneralPageInReadingOrder() {
        QWidget& window = frontEnd->mainWindow();
        const QStringList order{"serverName", "serverLocation", "serverHours", "adminName",
                                "adminEmail"};
        auto* first = window.findChild<QWidget*>(order[0]);
        QVERIFY(first);
        QWidget* at = first;
        for (qsizetype i = 1; i < order.size(); ++i) {
            // The focus chain also holds labels and containers, which Tab skips, so the walk goes
            // on to the next widget whose policy has the TabFocus bit. Qt::StrongFocus contains
            // that bit and counts. Visibility and enabled state are not looked at, so a disabled
            // field would still be a stop.
            at = at->nextInFocusChain();
            while (at && !(at->focusPolicy() & Qt::TabFocus)) at = at->nextInFocusChain();
            QVERIFY(at);
            QCOMPARE(at->objectName(), order[i]);
        }
    }

    void alertsShowOutsideTextAsPlainText() {
        QMessageBox box;
        const AlertRequest alert{
            "<i>Kick</i> <b>Sarge</b>", "named <u>x</u> &amp;", {"OK", "Cancel"}};
        const auto buttons = ui::QtPlatform::fillAlertBox(box, alert);
        QCOMPARE(int(buttons.size()), 2);
        // The button was given as "OK" and comes back as "&OK": the ampersand marks the O as its
        // keyboard mnemonic.
        QCOMPARE(buttons[0]->text(), QStringLiteral("&OK"));
        int plain = 0;
        // The box has labels of its own besides these two, such as the one for its icon, so the
        // wanted ones are known by their exact text. An "&amp;" turned into "&" would no longer
        // match, and the count of 2 below would fail.
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("<i>Kick</i> <b>Sarge</b>") ||
                label->text() == QStringLiteral("named <u>x</u> &amp;")) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                ++plain;
            }
        }
        QCOMPARE(plain, 2);
    }

    // Each row is one run of the function below, with its own windows. New, Open and Save are
    // compared with the platform's standard keys, the rest with fixed sequences, in which Qt reads
    // CTRL as Command on a Mac.
    void theMainCommandsHaveShortcuts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("new") << "fileNewMenuItem" << QKeySequence(QKeySequence::New);
        QTest::newRow("open") << "fileOpenMenuItem" << QKeySequence(QKeySequence::Open);
        QTest::newRow("save") << "saveMenuItem" << QKeySequence(QKeySequence::Save);
        QTest::newRow("save as") << "saveAsMenuItem"
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        QTest::newRow("launch") << "launchMenuItem" << QKeySequence(Qt::CTRL | Qt::Key_L);
        QTest::newRow("preferences") << "prefsMenuItem" << QKeySequence(Qt::CTRL | Qt::Key_Comma);
        QTest::newRow("quit") << "quitMenuItem" << QKeySequence(Qt::CTRL | Qt::Key_Q);
    }
    void theMainCommandsHaveShortcuts() {
        QFETCH(QString, item);
        QFETCH(QKeySequence, keys);
        auto* action = frontEnd->menus().findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->shortcut(), keys);
        // No other item of the shared menus takes the same keys.
        for (QAction* other : frontEnd->menus().findChildren<QAction*>()) {
            // Items without a shortcut are passed over, since they take no keys from anyone.
            if (other != action && !other->shortcut().isEmpty()) {
                QVERIFY2(other->shortcut() != keys, qPrintable(other->objectName()));
            }
        }
    }

    void theWindowsFitA1280By800Screen() {
        // Title bar and panel take some of the 800 pixels.
        const QSize screen(1280, 800 - 80);
        for (QWidget* w : {static_cast<QWidget*>(&frontEnd->mainWindow()),
                           static_cast<QWidget*>(&frontEnd->managementWindow())}) {
            // The hint is what the layout needs and minimumSize() what was set by hand; the window
            // cannot shrink below either. expandedTo() takes the larger of each side: 900×600 and
            // 1000×500 would give 1000×600.
            const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
            QVERIFY2(least.width() <= screen.width() && least.height() <= screen.height(),
                     qPrintable(QStringLiteral("%1 needs %2×%3")
                                    .arg(w->objectName())
                                    .arg(least.width())
                                    .arg(least.height())));
            // The size the window has now must fit as well, not just the smallest it can shrink
            // to.
            QVERIFY(w->size().width() <= screen.width() && w->size().height() <= screen.height());
        }
    }
};

// Supplies main() with a QApplication around the tests. The .moc include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
