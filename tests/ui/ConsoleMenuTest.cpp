// The Console menu's Open Log Folder and the console log's fields of the Preferences panel,
// offscreen, driven as the administrator drives them.
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "DesktopFixture.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Each test gets a desktop built by init() and torn down by cleanup(). The two responders set in
// init() stand in for the system: alerts are answered with 0, and opened URLs are collected in
// urls instead of leaving the program. Folders the program makes land under the temporary
// XDG_STATE_HOME, where the test checks them on disk. The helpers find menus and the panel as they
// stand in the running windows, so a test goes from a triggered action or typed keys to the URL,
// folder or stored preference that results.
class ConsoleMenuTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    test::TempDir temp;
    // Declared after temp because members are initialised in declaration order and this value is
    // built from temp.path().
    test::ScopedEnv state{"XDG_STATE_HOME", temp.path() + "/state"};
    std::vector<std::string> urls;

    // The window's one menu of that title, or null (also when it has two).
    QMenu* menuNamed(QMainWindow& window, const QString& title) {
        QMenu* found = nullptr;
        for (QAction* top : window.menuBar()->actions()) {
            // The title is compared as stored, with its mnemonic mark, so callers pass "&Console";
            // entries that open no menu are skipped.
            if (!top->menu() || top->text() != title) continue;
            if (found) return nullptr;
            found = top->menu();
        }
        return found;
    }
    static QStringList itemsOf(QMenu* menu) {
        QStringList names;
        // Object names rather than labels, with "-" for a separator, so one list comparison checks
        // items, order and grouping.
        for (QAction* a : menu->actions()) names << (a->isSeparator() ? "-" : a->objectName());
        return names;
    }
    QWidget* prefsPanel() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("prefsPanel")) return w;
        }
        return nullptr;
    }

  private slots:
    void init() {
        urls.clear();
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        platform.urlResponder = [this](const std::string& url) { urls.push_back(url); };
        showDesktop();
    }

    void cleanup() {
        QCoreApplication::processEvents();
        endDesktop();
    }

    void openLogFolderOpensTheDocumentsFolderMadePrivate() {
        // Between runs in the main window; during one in the management window, below the
        // console's own commands.
        QMenu* console = menuNamed(frontEnd->mainWindow(), QStringLiteral("&Console"));
        QVERIFY(console);
        QCOMPARE(itemsOf(console), QStringList({"openLogFolderMenuItem"}));
        QMenu* managed = menuNamed(frontEnd->managementWindow(), QStringLiteral("&Console"));
        QVERIFY(managed);
        QCOMPARE(itemsOf(managed), QStringList({"findConsoleMenuItem", "saveConsoleMenuItem", "-",
                                                "openLogFolderMenuItem"}));
        QAction* open = console->actions().first();
        // Both windows hold the same QAction, so triggering it once covers both menus.
        QCOMPARE(managed->actions().last(), open);
        QCOMPARE(open->text(), QStringLiteral("Open &Log Folder"));  // no dialog, no "…"

        open->trigger();
        const std::string logs = temp.path() + "/state/corvane/logs";
        // With no document set the folder is "Untitled"; comparing the whole vector also shows
        // that exactly one URL was opened.
        QCOMPARE(urls, std::vector<std::string>{"file://" + logs + "/Untitled"});
        struct stat st {};
        QCOMPARE(::stat((logs + "/Untitled").c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and special bits: 0700 passes,
        // 0755 would not.
        QCOMPARE(st.st_mode & 07777, 0700u);

        // The represented document names the folder.
        app->controls().setText(outlet::representedFile, temp.path() + "/Night Games.corvanebrk");
        open->trigger();
        // The document's path is reduced to its base name, without folder or ".corvanebrk", and
        // the space is percent-encoded in the URL.
        QCOMPARE(urls.back(), "file://" + logs + "/Night%20Games");
    }

    void theLogLimitsAreFieldsOfThePreferencesWithTheirTips() {
        frontEnd->menus().prefs->trigger();
        QWidget* panel = prefsPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        for (const char* name : {"consoleLogDays", "consoleLogMegabytes"}) {
            auto* field = panel->findChild<QLineEdit*>(QString::fromLatin1(name));
            QVERIFY2(field, name);
            QVERIFY2(!field->toolTip().isEmpty(), name);
        }
        auto* days = panel->findChild<QLineEdit*>(QStringLiteral("consoleLogDays"));
        QApplication::setActiveWindow(panel);
        days->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        // Selecting first makes the typed digits replace the current value instead of joining it.
        days->selectAll();
        QTest::keyClicks(days, QStringLiteral("30"));
        QTest::keyClick(days, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(preferences.get("consoleLogDays"), std::optional<std::string>("30"));
        auto* megabytes = panel->findChild<QLineEdit*>(QStringLiteral("consoleLogMegabytes"));
        megabytes->setFocus();
        megabytes->selectAll();
        QTest::keyClicks(megabytes, QStringLiteral("0500"));
        QTest::keyClick(megabytes, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The typed "0500" loses its leading zero both in the preference and, as the next check
        // shows, in the field itself.
        QCOMPARE(preferences.get("consoleLogMegabytes"), std::optional<std::string>("500"));
        QCOMPARE(megabytes->text(), QStringLiteral("500"));
        static_cast<QDialog*>(panel)->reject();
    }
};

QTEST_MAIN(ConsoleMenuTest)
#include "ConsoleMenuTest.moc"
