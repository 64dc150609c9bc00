// The window goes on answering while the web site holds the start-up update check (start-up
// does not wait for it) and while the list server holds the launch's sign-on, and what
// follows each runs in its order once the answer has come.
#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "DesktopFixture.h"
#include "ListedProcessTable.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "StandinGame.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

namespace {

// Real time, since longestGapWhile measures it with QElapsedTimer and not with the application's
// clock. The launch test spins for all 5000 ms, the start-up test for a fifth, 1000 ms.
constexpr int holdMilliseconds = 5000;
const std::string versionPath = "/version/versioncheck.xml";
const std::string listPath = "/corvaneservers/submit.php";

// The entries go in unescaped, so callers pass complete key and value pairs of valid XML. The same
// wrapper serves the server's replies and the document file.
std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// Spins the event loop for the hold and answers the longest time the loop went without
// running a timer that asks every 10 ms: a window that does not answer shows as one long gap.
int longestGapWhile(int milliseconds, const std::function<void()>& eachTurn = {}) {
    // The probe timer runs on the same event loop as the window, so a handler that blocks delays
    // both. With ticks at 10 and 20 ms and the next at 900, the longest gap is 880.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    // Without this Qt may shift timeouts to group them with others, and the gaps would measure
    // that too.
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        // Called after last is set, so the time it takes counts towards the next gap.
        if (eachTurn) eachTurn();
    });
    probe.start(10);
    // The 10 ms limit brings control back here to look at the clock even while events keep coming.
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The stretch after the last tick counts as well: if the timer never ran, last is still 0 and
    // the answer is the whole time.
    return static_cast<int>(std::max(longest, clock.elapsed() - last));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    // The widget is both the watched object and the parent. A counter on the stack must go before
    // its widget, or the parent would delete it.
    explicit PaintCounter(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False passes the event on, so the widget still paints itself.
        return false;
    }
};

}  // namespace

// One local server plays both the web site and the list server, told apart by path. Each test sets
// a reply, holds its path, acts while the request waits, then releases it and checks what follows.
class AnsweringTest : public QObject, test::DesktopFixture<ScaledClock> {
    Q_OBJECT

  public:
    AnsweringTest() : DesktopFixture(50.0) {}

  private:
    // Must stay ahead of the two variables below: members are initialised in the order of
    // declaration, and both take their value from its address.
    test::LocalHttpServer web;
    test::ScopedEnv site{"CORVANE_SITE_ADDRESS", web.address()};
    test::ScopedEnv list{"CORVANE_MASTER_LIST_ADDRESS", web.address()};
    QStringList steps;  // alerts and other marks, in the order they happened

    QAction* menu(const char* name) {
        auto* a = frontEnd->menus().findChild<QAction*>(QString::fromLatin1(name));
        // Ends the whole test program, so callers can use the result without checking it for null.
        if (!a) qFatal("no action %s", name);
        return a;
    }
    // True as soon as one of them is enabled, so a false answer shows that the button and all six
    // menu items are off.
    bool documentCommandsAndLaunchEnabled() {
        auto* launch =
            frontEnd->mainWindow().findChild<QPushButton*>(QStringLiteral("launchButton"));
        bool any = launch->isEnabled();
        for (const char* name : {"fileNewMenuItem", "fileOpenMenuItem", "fileRecentMenuItem",
                                 "saveMenuItem", "saveAsMenuItem", "launchMenuItem"}) {
            any = any || menu(name)->isEnabled();
        }
        return any;
    }

  private slots:
    void init() {
        steps.clear();
        // Set before makeApp, so that alerts raised from then on are recorded and answered without
        // anyone at the screen. The answer is a button's index: 1 where there are several, 0 where
        // there is one.
        platform.alertResponder = [this](const AlertRequest& a) {
            steps << QString::fromStdString(a.title);
            return a.buttons.size() > 1 ? 1 : 0;  // "No" to the download
        };
        makeApp();
        makeFrontEnd();
        frontEnd->mainWindow().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frontEnd->mainWindow()));
    }

    void cleanup() {
        // Comes first because a test that failed midway may have left a reply held, and a launch
        // waiting for it could not finish below.
        web.release();
        if (app) {
            // There may be no process yet, if the run ended or was still signing on.
            if (auto& task = app->launchController().session().myTask) task->terminate();
            QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 20000);
        }
        endDesktop();
    }

    void startUpGoesOnWhileTheSiteHoldsTheUpdateCheck() {
        test::TempDir dir;
        const std::string document = dir.file("held.corvanebrk");
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is opened as a document.
        std::ofstream(document) << plist("<key>corvaneversion</key><string>" +
                                         std::string(build::versionString) +
                                         "</string><key>serverName</key><string>Held "
                                         "server</string>");
        // A version far above the build's own, so that the check has an update to ask about.
        web.reply(versionPath, test::okReply(plist("<key>corvanebrk</key><string>99.0</string>")));
        web.hold(versionPath);
        preferences.set("gameAppPath", dir.file("no-game-here"));
        DocumentCommands& documents = app->docController().documents();
        documents.applicationOpenFile(document);  // the system's request, before start-up

        frontEnd->shell().applicationDidFinishLaunching();
        // Start-up has not waited: the document, the folder check and its alert are done.
        QCOMPARE(app->controls().text(outlet::serverName), std::string("Held server"));
        QVERIFY(documents.appLaunchFinished());
        // Exactly one entry: the update question is not there yet, as its reply is still held.
        QCOMPARE(steps, QStringList{QStringLiteral("Dedicated server executable missing")});
        // Makes sure the request has arrived and is being held before the window's answering is
        // measured.
        QTRY_COMPARE_WITH_TIMEOUT(web.waiting(versionPath), 1, 5000);

        // Meanwhile the window answers and the administrator works on the document.
        auto* name = mainWidget<QLineEdit>(outlet::serverName);
        QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("Held server"), 1000);
        const int longest = longestGapWhile(holdMilliseconds / 5);
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("no answer for %1 ms").arg(longest)));
        QVERIFY(menu("fileNewMenuItem")->isEnabled());
        QVERIFY(menu("fileOpenMenuItem")->isEnabled());
        QVERIFY(menu("saveAsMenuItem")->isEnabled());
        auto* status = frontEnd->mainWindow().findChild<QLabel*>(QStringLiteral("statusMessage"));
        QCOMPARE(status->text(), QStringLiteral("No valid game folder in preferences."));
        // Edited while the check is pending, so the lines after the release can show that the
        // answer leaves the edit alone.
        typeInto(name, QStringLiteral("Held and edited"));
        QCOMPARE(app->controls().text(outlet::serverName), std::string("Held and edited"));

        web.release();
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 2, 10000);
        // Only the question: no save prompt, the edits and the document stay.
        QCOMPARE(steps.value(1), QStringLiteral("Software update found"));
        QCOMPARE(name->text(), QStringLiteral("Held and edited"));
        QCOMPARE(app->controls().text(outlet::representedFile), document);
        QVERIFY(documents.documentDiffers());
        QVERIFY(!app->mainController().checkingForUpdate());
    }

    void theLaunchAnswersWhileTheListHoldsTheSignOn() {
        test::TempDir dir;
        test::makeStandinGameFolder(dir.path());
        web.reply(listPath, test::okReply(plist("<key>success</key><string>yes</string>"
                                                "<key>id</key><string>42</string>")));
        web.hold(listPath);
        Controls& c = app->controls();
        c.setText(outlet::gameFolder, dir.path());
        c.setText(outlet::mapRotation, "dm/mohdm1");
        c.setText(outlet::botsLabel, "0");
        c.setInteger(outlet::isOnlineServer, 1);
        c.setInteger(outlet::showInCorvaneServerList, 1);
        c.setEnabled(outlet::launchButton, true);
        // Lets the widgets take over the values just set: click() does nothing on a button that is
        // still disabled.
        QCoreApplication::processEvents();

        frontEnd->mainWindow().findChild<QPushButton*>(QStringLiteral("launchButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(web.waiting(listPath), 1, 5000);
        auto& window = frontEnd->managementWindow();
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        auto* status = window.findChild<QLabel*>(QStringLiteral("manServerStatus"));
        auto* console = window.findChild<QPlainTextEdit*>(QStringLiteral("theText"));
        PaintCounter windowPaints(status);
        // update() only asks for a repaint, which the loop has to deliver later, so the paint
        // count shows that the window really redraws during the hold.
        const int longest = longestGapWhile(holdMilliseconds, [status] { status->update(); });
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("no answer for %1 ms").arg(longest)));
        QVERIFY(windowPaints.count > 0);
        QCOMPARE(status->text(), QStringLiteral("Launching the server..."));
        QVERIFY(console->toPlainText().endsWith(
            QStringLiteral("Connecting to the main Corvane server... ")));
        // No process before the list has answered, and nothing that would change the
        // document or launch again.
        QVERIFY(!app->launchController().session().myTask);
        QVERIFY(!documentCommandsAndLaunchEnabled());

        web.release();
        QTRY_VERIFY_WITH_TIMEOUT(
            console->toPlainText().contains(QStringLiteral("Loading map dm/mohdm1")), 10000);
        // One copy of the console, so both positions are looked up in the same text.
        const QString text = console->toPlainText();
        QVERIFY(text.indexOf(QStringLiteral("succesful!")) <
                text.indexOf(QStringLiteral("Loading map")));
        // The id from the list's reply above has been stored.
        QCOMPARE(preferences.get("serverID"), std::optional<std::string>("42"));
        QVERIFY(menu("saveMenuItem")->isEnabled());
        QVERIFY(!menu("fileOpenMenuItem")->isEnabled());  // a run is under way

        // The test ends its own run; the terminate in cleanup is for one that returned early on a
        // failed check.
        app->launchController().actions().quitGame(false);
        QTRY_VERIFY_WITH_TIMEOUT(!app->launchController().runInProgress(), 20000);
    }
};

QTEST_MAIN(AnsweringTest)
#include "AnsweringTest.moc"
