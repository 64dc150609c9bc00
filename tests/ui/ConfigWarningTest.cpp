// The main window marks the fields whose text the server's configuration file cannot hold
// as it is: a warning icon on the field's page and the reason in the field's tooltip,
// from the moment the field holds such a character until it no longer does.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "DesktopFixture.h"
#include "TempDir.h"
#include "common/Clock.h"

using namespace corvane;

namespace {

const QString reason = QStringLiteral(
    "Double quotes and line breaks cannot reach the server: they are left out of "
    "corvanebrk.cfg.");

}  // namespace

class ConfigWarningTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    int alerts = 0;

    int tabNamed(const QString& title) {
        QTabWidget* tabs = settingsTabs();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i).remove(QLatin1Char('&')) == title) return i;
        }
        qFatal("no page %s", qPrintable(title));
    }
    bool marked(const QString& title) { return !settingsTabs()->tabIcon(tabNamed(title)).isNull(); }
    // The pages that carry the warning, in the order of the window.
    QStringList markedPages() {
        QStringList pages;
        QTabWidget* tabs = settingsTabs();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->tabIcon(i).isNull()) pages << tabs->tabText(i).remove(QLatin1Char('&'));
        }
        return pages;
    }

  private slots:
    void init() {
        alerts = 0;
        platform.alertResponder = [this](const AlertRequest&) {
            ++alerts;
            return 0;
        };
        showDesktop();
    }

    void cleanup() { endDesktop(); }

    void aQuoteTypedIntoThePasswordMarksItsPageUntilItIsGone() {
        auto* pass = mainWidget<QLineEdit>(outlet::setRconPass);
        const QString plainTip = pass->toolTip();
        const int tabHeight = settingsTabs()->tabBar()->sizeHint().height();
        QVERIFY(markedPages().isEmpty());
        QVERIFY(!plainTip.contains(reason));

        // Marked as soon as the field holds it, before the entry ends.
        pass->setFocus();
        pass->selectAll();
        QTest::keyClicks(pass, QStringLiteral("pa\"s"));
        QCOMPARE(markedPages(), QStringList{QStringLiteral("Network")});
        // The page's tab takes the icon without growing: nothing below it moves.
        QCOMPARE(settingsTabs()->tabBar()->sizeHint().height(), tabHeight);
        QVERIFY(pass->toolTip().startsWith(plainTip));
        QVERIFY(pass->toolTip().contains(reason));
        QVERIFY(settingsTabs()->tabToolTip(tabNamed(QStringLiteral("Network"))).contains(reason));
        QTest::keyClicks(pass, QStringLiteral("s99"));
        QTest::keyClick(pass, Qt::Key_Return);
        QCOMPARE(app->controls().text(outlet::setRconPass), std::string("pa\"ss99"));
        QVERIFY(marked(QStringLiteral("Network")));

        typeInto(pass, QStringLiteral("pass99"));
        QVERIFY(markedPages().isEmpty());
        QCOMPARE(pass->toolTip(), plainTip);
        QVERIFY(settingsTabs()->tabToolTip(tabNamed(QStringLiteral("Network"))).isEmpty());
        QCOMPARE(alerts, 0);
    }

    void aLineBreakLoadedIntoAFieldMarksItsPageAndEveryFieldSaysWhy() {
        // As a document or a default group writes the values.
        app->controls().setText(outlet::serverName, "Night\nOwls");
        app->controls().setText(outlet::adminEmail, "a\"b@example.org");
        QCoreApplication::processEvents();
        QCOMPARE(markedPages(), QStringList{QStringLiteral("General")});
        QVERIFY(mainWidget<QLineEdit>(outlet::serverName)->toolTip().contains(reason));
        QVERIFY(mainWidget<QLineEdit>(outlet::adminEmail)->toolTip().contains(reason));
        QVERIFY(!mainWidget<QLineEdit>(outlet::adminName)->toolTip().contains(reason));

        // One of the two fixed: the page stays marked for the other.
        app->controls().setText(outlet::serverName, "Night Owls");
        QCoreApplication::processEvents();
        QVERIFY(!mainWidget<QLineEdit>(outlet::serverName)->toolTip().contains(reason));
        QCOMPARE(markedPages(), QStringList{QStringLiteral("General")});
        app->controls().setText(outlet::adminEmail, "ab@example.org");
        QCoreApplication::processEvents();
        QVERIFY(markedPages().isEmpty());
    }

    void aMasterServerCountsOnlyWhileTheServerIsAnInternetOne() {
        auto* online = mainWidget<QCheckBox>(outlet::isOnlineServer);
        if (online->isChecked()) online->click();
        app->controls().setText(outlet::onlineServer1, "master\".example.net");
        QCoreApplication::processEvents();
        // An offline server's file has no master server lines: nothing is left out.
        QVERIFY(markedPages().isEmpty());
        online->click();
        QCOMPARE(markedPages(), QStringList{QStringLiteral("Network")});
        QVERIFY(mainWidget<QLineEdit>(outlet::onlineServer1)->toolTip().contains(reason));
        online->click();
        QVERIFY(markedPages().isEmpty());
    }

    void aLaunchSaysWhichSettingsChangedAndThePageStaysMarkedAfterTheRun() {
        test::TempDir dir;
        QVERIFY(QDir().mkpath(QString::fromStdString(dir.file("main"))));
        // No server in the folder: the run ends as soon as it starts.
        app->controls().setText(outlet::gameFolder, dir.path());
        app->controls().setEnabled(outlet::launchButton, true);
        typeInto(mainWidget<QLineEdit>(outlet::setRconPass), QStringLiteral("sec\"ret99"));
        QVERIFY(marked(QStringLiteral("Network")));
        frontEnd->mainWindow().findChild<QPushButton*>(QStringLiteral("launchButton"))->click();
        auto* console = managementWidget<QPlainTextEdit>(outlet::theText);
        QTRY_VERIFY_WITH_TIMEOUT(
            console->toPlainText().contains(
                QStringLiteral("Settings changed on their way to the server: Remote console "
                               "password (setRconPass). ") +
                reason),
            5000);
        QVERIFY(!console->toPlainText().contains(QStringLiteral("ret99")));
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QCOMPARE(markedPages(), QStringList{QStringLiteral("Network")});
    }
};

QTEST_MAIN(ConfigWarningTest)
#include "ConfigWarningTest.moc"
