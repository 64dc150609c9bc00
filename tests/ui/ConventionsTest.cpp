// The desktop conventions of every window, offscreen: each menu item, tab, form label, dialog
// button and alert answer has a mnemonic, none shared within its menu, page or dialog, and
// tooltips say what a setting does rather than name a variable.
#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include "DesktopFixture.h"
#include "TempDir.h"
#include "common/Alerts.h"
#include "frontends/qt/AttachDialog.h"
#include "frontends/qt/Mnemonics.h"

using namespace corvane;

namespace {

// Where a text's mnemonic is missing or repeats; empty when every one has its own.
struct Mnemonics {
    // Faults pile up instead of stopping the walk, so one failing run names every bad text at
    // once.
    QStringList faults;
    // Keeps the first text that claimed a mnemonic. A later text with the same one is reported
    // against it and does not replace it, so a third clash names the first text too.
    QMap<QChar, QString> seen;

    // An empty text is skipped, as there is nothing to underline. For example, if "&Save" and
    // "&Server" both yield the same character, the first is stored and the second is reported as
    // sharing it with "&Save".
    void add(const QString& where, const QString& text) {
        if (text.isEmpty()) return;
        const QChar m = ui::mnemonicOf(text);
        if (m.isNull()) {
            faults << where + ": \"" + text + "\" has no mnemonic";
        } else if (seen.contains(m)) {
            faults << where + ": \"" + text + "\" shares '" + m + "' with \"" + seen[m] + "\"";
        } else {
            seen[m] = text;
        }
    }
};

// Recurses through the submenus with a fresh scope for each menu, so a submenu may reuse a letter
// of its parent. Only the faults list is shared between the levels.
void addMenu(QMenu* menu, QStringList& faults) {
    Mnemonics scope;
    for (QAction* action : menu->actions()) {
        // The recent documents are named by their files.
        if (action->isSeparator() || action->data().isValid()) continue;
        // An item that opens a submenu counts here too, because its own title competes with its
        // siblings.
        scope.add(menu->title(), action->text());
        if (action->menu()) {
            // The submenu never pops up in this test, so the signal is emitted by hand, and before
            // the recursion reads the actions it creates.
            emit action->menu()->aboutToShow();  // the recent documents fill in
            addMenu(action->menu(), faults);
        }
    }
    // The faults of submenus were appended during the loop, so they come before those of this
    // menu.
    faults << scope.faults;
}

// Depth first, in layout order: a row holding a layout answers the first widget in it that can
// take the focus. A widget that refuses the focus ends its branch without a look at its children,
// and a spacer, being neither widget nor layout, gives null.
QWidget* focusableIn(QLayoutItem* item) {
    if (QWidget* w = item->widget()) return w->focusPolicy() != Qt::NoFocus ? w : nullptr;
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* w = focusableIn(layout->itemAt(i))) return w;
        }
    }
    return nullptr;
}

// Every form row's label of a field that takes the focus, and every dialog button, below
// page; labels must lead to their field.
void addPage(QWidget* page, Mnemonics& scope) {
    // findChildren searches the whole tree, so forms nested in group boxes count towards the same
    // scope as those directly on the page.
    for (auto* form : page->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // A row may lack a label or a field, in which case itemAt answers null; both are
            // tested before use.
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            QWidget* target = field ? focusableIn(field) : nullptr;
            // A row whose field only displays something is left out: its label has no focus to
            // pass on, so it needs no mnemonic.
            if (!text || !target || text->text().isEmpty()) continue;
            scope.add(page->objectName(), text->text());
            // A label's mnemonic moves the focus to its buddy. When the field is a layout, the
            // buddy must be the very widget focusableIn finds, not a container or a later field.
            if (text->buddy() != target)
                scope.faults << text->text() + " does not lead to its field";
        }
    }
    // Buttons join the scope the labels are already in, since both are on screen together and a
    // label can clash with a button.
    for (auto* box : page->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons())
            scope.add(page->objectName(), button->text());
    }
}

// A scope of its own for each call lets two dialogs use the same letter.
QStringList dialogFaults(QWidget* dialog) {
    Mnemonics scope;
    addPage(dialog, scope);
    return scope.faults;
}

}  // namespace

// Walks the live widgets of the desktop and gathers every broken convention into a list, which is
// asserted empty at the end with the faults as the failure message. A Mnemonics scope stands for
// what is reachable at the same moment: one menu, one settings page with the bars around it, or
// one dialog. Qt Test calls init and cleanup around each test, so every test starts with a newly
// shown desktop. The later tests look at painted pixels, field positions, window parents and
// tooltips instead of mnemonics.
class ConventionsTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // The titles on the bar compete only with one another, while the items below them are judged
    // menu by menu in addMenu. "&File" may therefore share its letter with an item inside a menu.
    QStringList menuBarFaults(QMainWindow& window) {
        QStringList faults;
        Mnemonics bar;
        for (QAction* menu : window.menuBar()->actions()) {
            bar.add(QStringLiteral("menu bar"), menu->text());
            if (menu->menu()) addMenu(menu->menu(), faults);
        }
        return faults << bar.faults;
    }

  private slots:
    void init() {
        // Answers with the first button at once, so that no alert opens a modal box and holds up
        // the test.
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        showDesktop();
    }
    void cleanup() { endDesktop(); }

    void everyMenuItemHasItsOwnMnemonic() {
        test::TempDir dir;
        // Two recent documents give the submenu something to list; the ampersand in the first name
        // is what the escaping check at the end of this test looks for.
        for (const char* name : {"a&b.corvanebrk", "second.corvanebrk"}) {
            test::writeFile(dir.file(name), "");
            app->docController().documents().recentDocuments().add(dir.file(name));
        }
        QStringList faults = menuBarFaults(frontEnd->mainWindow());
        faults << menuBarFaults(frontEnd->managementWindow());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // A document's own ampersand is shown, not taken for a mnemonic.
        QStringList entries;
        for (QAction* menu : frontEnd->mainWindow().menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                // The recent documents sit one level below the bar's menus. They are already
                // filled in, because menuBarFaults emitted aboutToShow on the way through; this
                // loop depends on having run after it.
                if (!item->menu()) continue;
                for (QAction* entry : item->menu()->actions()) entries << entry->text();
            }
        }
        // Qt draws "&&" as one ampersand, whereas "a&b" would lose the character and underline the
        // b.
        QVERIFY2(entries.contains(QStringLiteral("a&&b.corvanebrk")),
                 qPrintable(entries.join('|')));
    }

    void everyPageLabelAndTabHasItsOwnMnemonic() {
        ui::MainWindow& window = frontEnd->mainWindow();
        QTabWidget* tabs = settingsTabs();
        QStringList faults;
        for (int i = 0; i < tabs->count(); ++i) {
            // One scope per page, since only one page shows at a time. The menu titles and tab
            // titles are added first because they stay reachable on every page, so a page label
            // may not reuse their letters.
            Mnemonics scope;
            for (QAction* menu : window.menuBar()->actions()) scope.add("menu bar", menu->text());
            for (int t = 0; t < tabs->count(); ++t) scope.add("tabs", tabs->tabText(t));
            // addPage names the place of a fault by the object name, so the page borrows its tab's
            // text for the message.
            tabs->widget(i)->setObjectName(tabs->tabText(i));
            addPage(tabs->widget(i), scope);
            faults << scope.faults;
        }
        Mnemonics management;
        for (QAction* menu : frontEnd->managementWindow().menuBar()->actions()) {
            management.add("menu bar", menu->text());
        }
        for (QLabel* label : frontEnd->managementWindow().findChildren<QLabel*>()) {
            // A label without a buddy leads nowhere and merely shows text, so it owes no mnemonic.
            if (label->buddy()) management.add("management window", label->text());
        }
        faults << management.faults;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // A label beside a field outside a form leads to it too.
        QVERIFY(!frontEnd->managementWindow().findChildren<QLabel*>().isEmpty());
    }

    void everyDialogButtonAndLabelHasItsOwnMnemonic() {
        QStringList faults;
        faults << dialogFaults(&frontEnd->aboutBox());
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The name is built from pointer and length, so nothing depends on a terminating zero.
            if (top->objectName() ==
                QString::fromUtf8(outlet::prefsPanel.data(), int(outlet::prefsPanel.size()))) {
                faults << dialogFaults(top);
            }
        }
        ui::AttachDialog attach(platform, SshOptions{});
        faults << dialogFaults(&attach);
        // Makes sure the dialog had labels to look at; an empty one would have passed without a
        // check.
        QVERIFY(!attach.findChildren<QLabel*>().isEmpty());
        for (const AlertDescription& alert : alertTable()) {
            std::vector<std::string> buttons(alert.buttons.begin(), alert.buttons.end());
            QMessageBox box;
            // The box is filled but never executed, so its buttons can be read without a modal
            // loop. They live in a QDialogButtonBox inside the message box, which is how addPage
            // finds them.
            ui::QtPlatform::fillAlertBox(
                box, AlertRequest(std::string(alert.title), "message", std::move(buttons)));
            faults << dialogFaults(&box);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void theWaitWhileTheGameStartsIsShownOnce() {
        ui::ManagementWindow& window = frontEnd->managementWindow();
        app->controls().setVisible(outlet::managementWindow, true);
        QCoreApplication::processEvents();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Judges what is painted, not what text() holds: the label is blank when every pixel
        // equals the top left one. A single differing pixel, such as part of a letter, makes it
        // false.
        const auto blank = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) != image.pixel(0, 0)) return false;
                }
            }
            return true;
        };
        auto* map = managementWidget<QLabel>(outlet::manCurrentMap);
        auto* players = managementWidget<QLabel>(outlet::noOfPlayers);
        const std::string wait = "Please wait while the game starts...";
        // Both labels get the same text before events run; only the player count may then paint
        // it.
        app->controls().setText(outlet::noOfPlayers, wait);
        app->controls().setText(outlet::manCurrentMap, wait);
        QCoreApplication::processEvents();
        QVERIFY(!blank(players));
        QVERIFY(blank(map));
        // Once the map is known it shows, and so does the same text when the other moves on.
        app->controls().setText(outlet::manCurrentMap, "obj/obj_team2");
        QCoreApplication::processEvents();
        QVERIFY(!blank(map));
        // The same waiting text as before, but now the player count says something else, so hiding
        // it here would leave the wait shown nowhere.
        app->controls().setText(outlet::manCurrentMap, wait);
        app->controls().setText(outlet::noOfPlayers, "2 players");
        QCoreApplication::processEvents();
        QVERIFY(!blank(map));
    }

    void theServerPageGroupsShareTheirLabelColumn() {
        ui::MainWindow& window = frontEnd->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabWidget* tabs = settingsTabs();
        for (int i = 0; i < tabs->count(); ++i) {
            // The tab text carries its mnemonic's ampersand, which has to go before the
            // comparison.
            if (tabs->tabText(i).remove(QLatin1Char('&')) == QStringLiteral("Server")) {
                tabs->setCurrentIndex(i);
            }
        }
        // The page is laid out only once it is current and events have run; before that the field
        // geometry means nothing.
        QCoreApplication::processEvents();
        QWidget* page = tabs->currentWidget();
        // Equal positions collapse in the set, so a size of 1 means that all fields start at the
        // same x. A page without any labelled row gives 0 and fails as well.
        QSet<int> edges;
        for (auto* form : page->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
                if (!field || !form->itemAt(row, QFormLayout::LabelRole)) continue;
                // A field's geometry is relative to the widget holding the form, so it is mapped
                // to the page to make different groups comparable.
                edges << form->parentWidget()->mapTo(page, field->geometry().topLeft()).x();
            }
        }
        QCOMPARE(edges.size(), 1);
    }

    void preferencesSitOnTheWindowTheyWereOpenedFrom() {
        QWidget* prefs = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() ==
                QString::fromUtf8(outlet::prefsPanel.data(), int(outlet::prefsPanel.size()))) {
                prefs = top;
            }
        }
        QVERIFY(prefs);
        app->controls().setVisible(outlet::managementWindow, true);
        QCoreApplication::processEvents();
        // Two passes with different openers show that the panel moves to the latest one and does
        // not stay with the window it was first opened from.
        for (QMainWindow* from : std::initializer_list<QMainWindow*>{&frontEnd->managementWindow(),
                                                                     &frontEnd->mainWindow()}) {
            from->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(from));
            QAction* item = nullptr;
            for (QAction* menu : from->menuBar()->actions()) {
                for (QAction* a : menu->menu()->actions()) {
                    // Each window has a menu bar of its own, so the item is looked up by object
                    // name in the bar of the window under test.
                    if (a->objectName() == QStringLiteral("prefsMenuItem")) item = a;
                }
            }
            QVERIFY(item);
            item->trigger();
            QCoreApplication::processEvents();
            QTRY_VERIFY(prefs->isVisible());
            // The transient parent is what the window system uses to keep a dialog above its
            // window. The native handle is there to ask only after the panel has been shown.
            QCOMPARE(prefs->windowHandle()->transientParent(), from->windowHandle());
            prefs->close();
            QCoreApplication::processEvents();
        }
    }

    void tooltipsSayWhatASettingDoes() {
        QStringList bare;
        // Matches a tooltip that is nothing but one identifier: "some_name" is reported, "Sets the
        // name" is not because of its spaces. An empty tooltip passes, as the pattern needs at
        // least one character.
        const QRegularExpression variable(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        for (QMainWindow* window : std::initializer_list<QMainWindow*>{
                 &frontEnd->mainWindow(), &frontEnd->managementWindow()}) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (variable.match(w->toolTip()).hasMatch())
                    bare << w->objectName() + ": " + w->toolTip();
            }
        }
        QVERIFY2(bare.isEmpty(), qPrintable(bare.join('\n')));
        const QString ban = frontEnd->managementWindow()
                                .findChild<QPushButton*>(QStringLiteral("banButton"))
                                ->toolTip();
        QVERIFY2(ban.contains(QStringLiteral("next auto-kick pass")) &&
                     ban.contains(QStringLiteral("auto-kick off")),
                 qPrintable(ban));
        QVERIFY(managementWidget<QWidget>(outlet::mapSelector)
                    ->toolTip()
                    .contains(QStringLiteral("\"select a map...\"")));
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it for the test slots to be found.
QTEST_MAIN(ConventionsTest)
#include "ConventionsTest.moc"
