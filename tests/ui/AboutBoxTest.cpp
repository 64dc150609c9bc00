// The Help menu and the About window, offscreen, driven through their actions.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "DesktopFixture.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Triggers the Help menu's actions and checks what follows from each: the About window, the
// addresses opened and the update alert. Before each test init empties the two records, hooks the
// platform so that alerts and addresses land in them, and shows the desktop; cleanup ends it
// afterwards. The local server stands for the site throughout, so the expected addresses are built
// from its own.
class AboutBoxTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    test::LocalHttpServer server;
    // Initialised from server, so it must stay declared below it. Both live as long as the test
    // object, across all its tests.
    test::ScopedEnv site{"CORVANE_SITE_ADDRESS", server.address()};
    std::vector<AlertRequest> alerts;
    std::vector<std::string> urls;

    // Looks the label up by the outlet's text as its object name. A missing one aborts the
    // program, so callers use the result unchecked; QVERIFY can't serve in a function that returns
    // a value.
    QLabel* label(Outlet o) {
        auto* l =
            frontEnd->aboutBox().findChild<QLabel*>(QString::fromUtf8(o.data(), int(o.size())));
        if (!l) qFatal("no label %s", std::string(o).c_str());
        return l;
    }

    // Collects object names, not titles, without the separators. If no menu is titled "&Help" the
    // list is empty, and a comparison with it fails without a crash.
    QStringList helpMenuEntries() {
        for (QAction* top : frontEnd->mainWindow().menuBar()->actions()) {
            if (top->menu() && top->text() == QStringLiteral("&Help")) {
                QStringList names;
                for (QAction* a : top->menu()->actions()) {
                    if (!a->isSeparator()) names << a->objectName();
                }
                return names;
            }
        }
        return {};
    }

  private slots:
    // One test object runs all the tests, so what the previous one recorded has to go.
    void init() {
        alerts.clear();
        urls.clear();
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a);
            return 0;
        };
        platform.urlResponder = [this](const std::string& url) { urls.push_back(url); };
        showDesktop();
    }

    void cleanup() { endDesktop(); }

    void aboutShowsTheBoxWithItsTextsAsPlainText() {
        QVERIFY(!frontEnd->aboutBox().isVisible());
        frontEnd->menus().about->trigger();
        QCoreApplication::processEvents();
        QVERIFY(frontEnd->aboutBox().isVisible());
        QCOMPARE(frontEnd->aboutBox().objectName(), QStringLiteral("aboutBox"));
        QCOMPARE(label(outlet::appTitle)->text(), QStringLiteral("Corvane\n(MoH: Breakthrough)"));
        QVERIFY(label(outlet::versionString)
                    ->text()
                    .startsWith(QStringLiteral("version %1\n").arg(build::versionString)));
        QVERIFY(label(outlet::disclaimString)->text().contains(QStringLiteral("mohaab_server")));
        // A QLabel's default format is AutoText, which can take text that looks like markup for
        // rich text.
        for (const Outlet o : {outlet::appTitle, outlet::versionString, outlet::disclaimString}) {
            QCOMPARE(label(o)->textFormat(), Qt::PlainText);
        }
    }

    void closingTheBoxLetsItComeBackAgain() {
        frontEnd->menus().about->trigger();
        QCoreApplication::processEvents();
        frontEnd->aboutBox().reject();
        QCoreApplication::processEvents();
        QVERIFY(!frontEnd->aboutBox().isVisible());
        // The controls' own record has to follow when the dialog is closed from its side, not just
        // the window.
        QVERIFY(!app->controls().visible(outlet::aboutBox));
        frontEnd->menus().about->trigger();
        QCoreApplication::processEvents();
        QVERIFY(frontEnd->aboutBox().isVisible());
    }

    void theHelpMenuOpensTheSitesPages() {
        QCOMPARE(helpMenuEntries(),
                 QStringList({"helpIndexMenuItem", "websiteMenuItem", "donateMenuItem",
                              "checkUpdateMenuItem", "aboutMenuItem"}));
        frontEnd->menus().helpIndex->trigger();
        frontEnd->menus().website->trigger();
        frontEnd->menus().donate->trigger();
        // The count comes first: a failed QCOMPARE returns, so urls is never indexed past its end.
        QCOMPARE(int(urls.size()), 3);
        const std::string s = server.address();
        QCOMPARE(urls[0],
                 s + "/index.php?view=category&id=31%3Ageneral&option=com_content&Itemid=41");
        QCOMPARE(urls[1], s);
        QCOMPARE(urls[2], s + "/index.php?view=article&catid=31%3Ageneral&id=62%3Ai-love-this-"
                              "application-&option=com_content&Itemid=41");
    }

    void checkForUpdatesAsksTheSite() {
        // The reply names the running build's own version, so the check ends in "No updates
        // found".
        server.reply("/version/versioncheck.xml",
                     test::okReply(std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                               "<dict><key>corvanebrk</key><string>") +
                                   build::versionString + "</string></dict></plist>"));
        frontEnd->menus().checkUpdate->trigger();  // the menus go on while the site answers
        QTRY_COMPARE_WITH_TIMEOUT(int(alerts.size()), 1, 20000);
        QCOMPARE(QString::fromStdString(alerts[0].title), QStringLiteral("No updates found"));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
