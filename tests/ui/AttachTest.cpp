// The desktop attached to a headless run that the test starts with the stand-in server, as
// an administrator of a service would use it: the players, a kick, a ban, a map, detaching
// that leaves the run going, a lost connection and a reconnect to the next run. Runs in a
// PID namespace of its own (the headless run's check for a running server sees only it).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "TempDir.h"
#include "TestSshServer.h"
#include "app/AttachTargets.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "document/DocumentFile.h"
#include "frontends/qt/AttachDialog.h"
#include "frontends/qt/DesktopFrontEnd.h"

using namespace corvane;

namespace {

QString qname(Outlet o) {
    return QString::fromUtf8(o.data(), int(o.size()));
}

// One headless run of the service's document, its standard error kept as it comes.
class HeadlessRun {
  public:
    HeadlessRun(const std::string& document, const std::string& game, const std::string& config,
                const std::string& received) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config));
        env.insert(QStringLiteral("STANDIN_LOG"), QString::fromStdString(received));
        env.insert(QStringLiteral("STANDIN_HUMANS"), QStringLiteral("3"));
        env.insert(QStringLiteral("STANDIN_MAP_DELAY_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("STANDIN_STEP_MS"), QStringLiteral("100000"));
        // A poll every second instead of every 30.
        env.insert(QStringLiteral("CORVANE_TIME_SCALE"), QStringLiteral("30"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(CORVANE_HEADLESS_PATH),
                       {QStringLiteral("--game-folder"), QString::fromStdString(game),
                        QString::fromStdString(document)});
    }
    ~HeadlessRun() { end(); }

    QString err() {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return err_;
    }
    // The console as the run writes it, beside what the desktop gets over the socket.
    QString out() {
        err();
        return out_;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    // SIGTERM: the run shuts its server down in order and writes its bans.
    bool end() {
        if (process_.state() == QProcess::NotRunning) return true;
        process_.terminate();
        return process_.waitForFinished(30000);
    }

  private:
    QProcess process_;
    QString err_;
    QString out_;
};

}  // namespace

class AttachTest : public QObject, test::DesktopFixture<RealClock> {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempDir> dir;
    std::string game, document, received;
    std::unique_ptr<HeadlessRun> service;
    std::vector<std::string> alertTitles;

    ui::ManagementWindow& managementWindow() { return frontEnd->managementWindow(); }
    template <typename W>
    W* manWidget(Outlet o) {
        auto* w = managementWindow().findChild<W*>(qname(o));
        if (!w) qFatal("no widget %s", std::string(o).c_str());
        return w;
    }
    QAction* menuItem(Outlet o) {
        auto* action = frontEnd->menus().findChild<QAction*>(qname(o));
        if (!action) qFatal("no menu item %s", std::string(o).c_str());
        return action;
    }
    static void click(QPushButton* b) {
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName() + " is disabled"));
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static void clickRow(QTableWidget* table, int row, int column = 1) {
        QTableWidgetItem* item = table->item(row, column);
        QVERIFY(item);
        table->scrollToItem(item);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(item).center());
        QCoreApplication::processEvents();
    }
    // The processes of this namespace whose /proc/PID/FILE the test accepts.
    static int processesWhose(const char* file, const std::function<bool(std::string)>& accept) {
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string path = entry.path().string() + "/" + file;
            if (std::filesystem::exists(path, ignored) && accept(test::readFile(path))) ++count;
        }
        return count;
    }
    // The processes whose command line holds the words.
    static int processesRunning(const std::string& words) {
        return processesWhose("cmdline", [&](std::string line) {
            std::replace(line.begin(), line.end(), '\0', ' ');
            return line.find(words) != std::string::npos;
        });
    }
    // This program's children named name, ended or not: a child not reaped stays listed.
    static int childrenNamed(const std::string& name) {
        return processesWhose("stat", [&](const std::string& stat) {
            // "PID (COMM) STATE PPID ...": the name may hold spaces, the last ")" ends it.
            const auto open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos) return false;
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            long parent = 0;
            rest >> state >> parent;
            return parent == ::getpid() && stat.substr(open + 1, close - open - 1) == name;
        });
    }
    // The rows of players who are no bots and not kicked, in the table's order.
    static std::vector<int> humanRows(QTableWidget* players) {
        std::vector<int> rows;
        for (int r = 0; r < players->rowCount(); ++r) {
            const bool marked = players->item(r, 1)->text().startsWith(QStringLiteral("-------"));
            if (players->item(r, 3)->text() != QStringLiteral("bot") && !marked) rows.push_back(r);
        }
        return rows;
    }
    // Kicks the first player who is no bot: the server gets its clientkick, and the table
    // marks the row (or, once the server has let the player go, no longer lists them).
    void kickFirstPlayer(QTableWidget* players) {
        const std::vector<int> humans = humanRows(players);
        QVERIFY(!humans.empty());
        const QString slot = players->item(humans[0], 0)->text().trimmed();
        const QString address = players->item(humans[0], 4)->text();
        clickRow(players, humans[0]);
        click(managementWindow().kickButton());
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromStdString(receivedLines()).contains(QStringLiteral("clientkick ") + slot),
            10000);
        // The server's answer reaches the window's console through the connection.
        auto* console = manWidget<QPlainTextEdit>(outlet::theText);
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(QStringLiteral("Client ") + slot +
                                                                 QStringLiteral(" kicked")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < players->rowCount(); ++r) {
                    if (players->item(r, 4)->text() != address) continue;
                    return players->item(r, 1)->text() == QStringLiteral("------- KICKED!");
                }
                return true;
            }(),
            10000);
    }
    // The service answers a control request of a client of its own: it goes on serving
    // after the desktop has left it.
    bool serviceAnswers() {
        QProcess ctl;
        ctl.start(QStringLiteral(CORVANE_HEADLESS_PATH),
                  {QStringLiteral("ctl"), QStringLiteral("service"), QStringLiteral("status")});
        if (!ctl.waitForFinished(30000)) return false;
        const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
        if (ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0) {
            qWarning("ctl status: %s", qPrintable(out + ctl.readAllStandardError()));
            return false;
        }
        return out.contains(QStringLiteral("running"));
    }
    std::string receivedLines() const {
        return std::filesystem::exists(received) ? test::readFile(received) : std::string();
    }

    void startService() {
        service = std::make_unique<HeadlessRun>(document, game, dir->file("config"), received);
        // Its first poll has listed the players.
        QTRY_VERIFY_WITH_TIMEOUT(service->err().contains(QStringLiteral(" player(s) and ")), 30000);
    }
    // The attach dialog's parts, found by their names as the window's other widgets are.
    template <typename W>
    static W* part(ui::AttachDialog& dialog, const char* name) {
        W* widget = dialog.findChild<W*>(QLatin1String(name));
        if (!widget) qFatal("the attach dialog has no %s", name);
        return widget;
    }
    static QLineEdit* hostField(ui::AttachDialog& d) { return part<QLineEdit>(d, "attachHost"); }
    static QPushButton* listButton(ui::AttachDialog& d) {
        return part<QPushButton>(d, "listRunsButton");
    }
    static QPushButton* attachButton(ui::AttachDialog& d) {
        return part<QPushButton>(d, "attachButton");
    }
    static QTableWidget* runTable(ui::AttachDialog& d) {
        return part<QTableWidget>(d, "attachRuns");
    }
    static QLabel* statusLine(ui::AttachDialog& d) { return part<QLabel>(d, "attachStatus"); }
    // The row of the run in the attach dialog's list, once it is listed.
    int listedRow(const QString& name) {
        ui::AttachDialog& dialog = frontEnd->attachDialog();
        QTableWidget* runs = runTable(dialog);
        for (int r = 0; r < runs->rowCount(); ++r) {
            if (runs->item(r, 0)->text() == name) return r;
        }
        return -1;
    }
    // Server ▸ Attach, the run chosen in the list, Attach (or Return in the list).
    void attachTo(const QString& name, bool byReturn = false) {
        menuItem(outlet::attachMenuItem)->trigger();
        ui::AttachDialog& dialog = frontEnd->attachDialog();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(listedRow(name) >= 0, 10000);
        runTable(dialog)->selectRow(listedRow(name));
        if (byReturn) {
            QTest::keyClick(runTable(dialog), Qt::Key_Return);
        } else {
            click(attachButton(dialog));
        }
        QVERIFY(!dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(managementWindow().isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!frontEnd->mainWindow().isVisible(), 5000);
    }

  private slots:
    void init() {
        dir = std::make_unique<test::TempDir>();
        game = dir->file("game");
        document = dir->file("service.corvanebrk");
        received = dir->file("received.log");
        std::filesystem::create_directories(game + "/main");
        std::filesystem::copy_file(CORVANE_STANDIN_PATH, game + "/mohaab_server");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        DocumentContents contents;
        contents.strings = {{"serverName", "Attached service"},
                            {"isOnlineServer", "0"},
                            {"enableServMess", "0"},
                            {"leadMessEnabled", "0"}};
        contents.banList = std::vector<std::string>{};
        contents.selectedMaps = std::vector<std::string>{"obj/mp_palermo_obj", "dm/mohdm1"};
        QVERIFY(writeDocumentFile(document, contents).ok);

        alertTitles.clear();
        platform.alertResponder = [this](const AlertRequest& a) {
            alertTitles.push_back(a.title);
            qInfo("alert: %s / %s", a.title.c_str(), a.message.c_str());
            return 0;
        };
        makeApp();
        makeFrontEnd();
        frontEnd->mainWindow().show();
        frontEnd->shell().applicationDidFinishLaunching({false, game});
        QCoreApplication::processEvents();
    }

    void cleanup() {
        endDesktop();
        if (service) QVERIFY(service->end());
        service.reset();
        dir.reset();
    }

    void theDialogListsTheRunsAndEscapeOrCancelAttachNothing() {
        menuItem(outlet::attachMenuItem)->trigger();
        ui::AttachDialog& dialog = frontEnd->attachDialog();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(dialog)->text(),
                                  QStringLiteral("No run answers on this computer."), 10000);
        QVERIFY(!attachButton(dialog)->isEnabled());

        // A host that would be an option of ssh is refused before anything runs.
        hostField(dialog)->setText(QStringLiteral("-oProxyCommand=touch"));
        click(listButton(dialog));
        QVERIFY(listButton(dialog)->isEnabled());
        QVERIFY(statusLine(dialog)->text().contains(QStringLiteral("-")));
        QCOMPARE(runTable(dialog)->rowCount(), 0);

        startService();
        if (QTest::currentTestFailed()) return;
        hostField(dialog)->clear();
        QTest::keyClick(hostField(dialog), Qt::Key_Return);  // lists; attaches nothing
        QTRY_VERIFY_WITH_TIMEOUT(listedRow(QStringLiteral("service")) == 0, 10000);
        QCOMPARE(runTable(dialog)->item(0, 1)->text(), QStringLiteral("running"));
        QCOMPARE(runTable(dialog)->item(0, 2)->text(), QString::fromStdString(document));
        QVERIFY(dialog.isVisible());
        QVERIFY(attachButton(dialog)->isEnabled());

        // Escape and Cancel are the harmless answer: nothing attached.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 2000);
        QVERIFY(!app->attach().attached());
        menuItem(outlet::attachMenuItem)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(listButton(dialog)->isEnabled(), 10000);
        auto* cancel = qobject_cast<QDialogButtonBox*>(attachButton(dialog)->parent())
                           ->button(QDialogButtonBox::Cancel);
        click(cancel);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!app->attach().attached());
        QVERIFY(frontEnd->mainWindow().isVisible());
        QVERIFY(!managementWindow().isVisible());
    }

    // Escape while a listing runs: nothing of it shows, not even its failure, and a dialog
    // opened again at once lists afresh.
    void escapeWhileListingDropsTheListing() {
        const std::string ssh = dir->file("slow-ssh");
        const std::string pidFile = dir->file("ssh.pid");
        test::writeFile(ssh, "#!/bin/sh\necho $$ > '" + pidFile +
                                 "'\nsleep 5\necho 'admin@moh: Permission denied (publickey).' "
                                 ">&2\nexit 255\n");
        ::chmod(ssh.c_str(), 0755);
        ui::AttachDialog dialog(platform, SshOptions{ssh, ""});
        const std::size_t alertsBefore = alertTitles.size();
        const auto sshStarted = [&] {
            return std::filesystem::exists(pidFile) && !test::readFile(pidFile).empty();
        };
        const auto sshGone = [&] {
            const pid_t pid = static_cast<pid_t>(std::stol(test::readFile(pidFile)));
            return ::kill(pid, 0) != 0 && errno == ESRCH;
        };

        hostField(dialog)->setText(QStringLiteral("admin@moh"));
        dialog.start();
        QVERIFY(!listButton(dialog)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sshStarted(), 10000);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(listButton(dialog)->isEnabled(), 15000);
        QVERIFY(sshGone());
        QCoreApplication::processEvents();
        QCOMPARE(alertTitles.size(), alertsBefore);

        std::filesystem::remove(pidFile);
        dialog.start();
        QTRY_VERIFY_WITH_TIMEOUT(sshStarted(), 10000);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        hostField(dialog)->clear();
        dialog.start();
        QCOMPARE(statusLine(dialog)->text(), QStringLiteral("Listing the runs on this computer…"));
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(dialog)->text(),
                                  QStringLiteral("No run answers on this computer."), 15000);
        QVERIFY(listButton(dialog)->isEnabled());
        QVERIFY(sshGone());
        QCOMPARE(alertTitles.size(), alertsBefore);
        dialog.reject();
    }

    void theWindowAdministersTheRunAndDetachingLeavesItGoing() {
        startService();
        if (QTest::currentTestFailed()) return;
        const std::string bansBefore = app->controls().text(outlet::bannedListString);
        const QString titleBefore = managementWindow().windowTitle();
        // The service's configuration file, in the folder this program uses too: a detach
        // that ran a shutdown sequence would remove or rewrite it.
        const std::string config = game + "/main/corvanebrk.cfg";
        QVERIFY(std::filesystem::exists(config));
        const std::string configBefore = test::readFile(config);
        // A map only this program knows, so the pop-up shows whose maps it offers.
        app->controls().setText(outlet::availableMapList, "dm/only_here");
        attachTo(QStringLiteral("service"));
        if (QTest::currentTestFailed()) return;

        // The run as the window shows its own: players, name, title, console.
        auto* players = manWidget<QTableWidget>(outlet::playerTable);
        QTRY_COMPARE_WITH_TIMEOUT(players->rowCount(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(manWidget<QLabel>(outlet::manServerName)->text(),
                                  QStringLiteral("Attached service"), 5000);
        QCOMPARE(
            managementWindow().windowTitle(),
            QString::fromStdString("Attached service on " + thisMachine() + " \u2014 Corvane"));
        auto* console = manWidget<QPlainTextEdit>(outlet::theText);
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(QStringLiteral("Loading map")),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            manWidget<QLabel>(outlet::noOfPlayers)->text().startsWith(QStringLiteral("3 player")),
            5000);
        // The map pop-up offers the run's maps, as `ctl NAME maps` lists them.
        QProcess ctl;
        ctl.start(QStringLiteral(CORVANE_HEADLESS_PATH),
                  {QStringLiteral("ctl"), QStringLiteral("service"), QStringLiteral("maps")});
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 0);
        QStringList runMaps = QString::fromUtf8(ctl.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(runMaps.contains(QStringLiteral("dm/mohdm1")));
        runMaps.prepend(QStringLiteral("select a map..."));
        auto* maps = manWidget<QComboBox>(outlet::mapSelector);
        const auto offered = [maps] {
            QStringList items;
            for (int i = 0; i < maps->count(); ++i) items << maps->itemText(i);
            return items;
        };
        QTRY_COMPARE_WITH_TIMEOUT(offered(), runMaps, 5000);
        // And the message line the run's own, which it sets once its server runs.
        QTRY_COMPARE_WITH_TIMEOUT(manWidget<QLabel>(outlet::currentServMess)->text(),
                                  QStringLiteral("[Waiting to send first message.]"), 5000);
        // Nothing of this program's own run can start meanwhile, and nothing attaches twice.
        QVERIFY(!menuItem(outlet::launchMenuItem)->isEnabled());
        QVERIFY(!menuItem(outlet::attachMenuItem)->isEnabled());
        QVERIFY(menuItem(outlet::detachMenuItem)->isEnabled());
        QVERIFY(!app->attach().attach(
            attachTarget(attachPlaceOf(""), "service", SshOptions::fromEnvironment())));
        QVERIFY(!app->run().launch(RunApi::LaunchMode::attended, {}).ok());

        // Kick the first player.
        kickFirstPlayer(players);
        if (QTest::currentTestFailed()) return;

        // Ban another, after its question.
        QTRY_VERIFY_WITH_TIMEOUT(humanRows(players).size() >= 2, 10000);
        const int banned = humanRows(players)[1];
        const QString address = players->item(banned, 4)->text();
        clickRow(players, banned);
        const std::size_t alertsBefore = alertTitles.size();
        click(managementWindow().banButton());
        QCOMPARE(alertTitles.size(), alertsBefore + 1);
        QCOMPARE(QString::fromStdString(alertTitles.back()),
                 QStringLiteral("This IP (%1) will be banned").arg(address));
        QTRY_VERIFY_WITH_TIMEOUT(service->err().contains(QStringLiteral("server: BANNED: ")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(manWidget<QLabel>(outlet::manServerStatus)
                                     ->text()
                                     .startsWith(QStringLiteral("BANNED: ")),
                                 10000);

        // Change the map: the server loads it, and its console says so here.
        auto* change = manWidget<QPushButton>(outlet::mapSelectorButton);
        const int dm = maps->findText(QStringLiteral("dm/mohdm1"));
        QVERIFY(dm > 0);
        maps->setCurrentIndex(dm);
        emit maps->activated(dm);
        QTRY_VERIFY_WITH_TIMEOUT(change->isEnabled(), 2000);
        click(change);
        QTRY_VERIFY_WITH_TIMEOUT(
            console->toPlainText().contains(QStringLiteral("Loading map dm/mohdm1")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(manWidget<QLabel>(outlet::manCurrentMap)->text(),
                                  QStringLiteral("dm/mohdm1"), 10000);

        // A map the run does not have: its refusal, with the beep, in the status line.
        app->controls().setItems(outlet::mapSelector, {"select a map...", "obj/nowhere"});
        app->controls().setInteger(outlet::mapSelector, 1);
        app->shownActions().changeMap();
        QTRY_VERIFY_WITH_TIMEOUT(manWidget<QLabel>(outlet::manServerStatus)
                                     ->text()
                                     .contains(QStringLiteral("not among the available maps")),
                                 10000);

        // Detach: the run goes on, the desktop is as it was.
        menuItem(outlet::detachMenuItem)->trigger();
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QVERIFY(!managementWindow().isVisible());
        QVERIFY(!app->attach().attached());
        QCOMPARE(managementWindow().windowTitle(), titleBefore);
        QVERIFY(menuItem(outlet::launchMenuItem)->isEnabled());
        QVERIFY(menuItem(outlet::attachMenuItem)->isEnabled());
        QVERIFY(!menuItem(outlet::detachMenuItem)->isEnabled());
        QCOMPARE(app->controls().text(outlet::bannedListString), bansBefore);
        QVERIFY(!app->docController().serverEdited());
        QVERIFY(!frontEnd->mainWindow().isWindowModified());
        QVERIFY(serviceAnswers());
        QVERIFY(service->running());
        QVERIFY(!service->err().contains(QStringLiteral("shutting the server down")));
        QVERIFY(std::filesystem::exists(config));
        QCOMPARE(test::readFile(config), configBefore);

        // The ban is the service's: in its document once its run ends.
        QVERIFY(service->end());
        const auto written = readDocumentFile(document);
        QVERIFY(written && written->banList);
        QVERIFY(std::find(written->banList->begin(), written->banList->end(),
                          address.toStdString()) != written->banList->end());
    }

    void aLostConnectionSaysSoAndReconnectsToTheNextRun() {
        startService();
        if (QTest::currentTestFailed()) return;
        attachTo(QStringLiteral("service"), true);
        if (QTest::currentTestFailed()) return;
        auto* players = manWidget<QTableWidget>(outlet::playerTable);
        QTRY_COMPARE_WITH_TIMEOUT(players->rowCount(), 3, 10000);
        QVERIFY(!managementWindow().reconnectButton()->isVisible());

        // The service ends: the window says so and offers to reconnect.
        QVERIFY(service->end());
        auto* status = manWidget<QLabel>(outlet::manServerStatus);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connection lost: ")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(managementWindow().reconnectButton()->isVisible(), 5000);
        QVERIFY(menuItem(outlet::reconnectMenuItem)->isEnabled());
        players->selectRow(0);
        QCoreApplication::processEvents();
        QVERIFY(!managementWindow().kickButton()->isEnabled());
        // Nothing that would go to the run asks or takes a line meanwhile.
        auto* quit = manWidget<QPushButton>(outlet::manQuitButton);
        auto* commandLine = manWidget<QLineEdit>(outlet::rconCommandText);
        QVERIFY(!quit->isEnabled());
        QVERIFY(!menuItem(outlet::stopMenuItem)->isEnabled());
        QVERIFY(!commandLine->isEnabled());
        QVERIFY(managementWindow().isVisible());
        // The end of the run's console, sent before the connection's.
        auto* console = manWidget<QPlainTextEdit>(outlet::theText);
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(QStringLiteral("Server quits.")),
                                 5000);
        const QString banner = console->toPlainText().section(QLatin1Char('\n'), 0, 0);
        QVERIFY(!banner.isEmpty());

        // The next run of the service, and the window on it once that run's console has
        // outgrown the old one's: its offsets then all exist in the new stream too.
        startService();
        if (QTest::currentTestFailed()) return;
        const QString longName(console->toPlainText().toUtf8().size() + 100, QLatin1Char('x'));
        QProcess ctl;
        ctl.start(
            QStringLiteral(CORVANE_HEADLESS_PATH),
            {QStringLiteral("ctl"), QStringLiteral("service"), QStringLiteral("raw"), longName});
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(service->out().contains(longName), 10000);
        click(managementWindow().reconnectButton());
        QTRY_VERIFY_WITH_TIMEOUT(!status->text().startsWith(QStringLiteral("Connection lost")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!managementWindow().reconnectButton()->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(players->rowCount(), 3, 10000);
        // Once the new run has answered: the table alone may still show the old rows.
        QTRY_VERIFY_WITH_TIMEOUT(quit->isEnabled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(commandLine->isEnabled(), 10000);
        QVERIFY(menuItem(outlet::stopMenuItem)->isEnabled());
        QVERIFY(menuItem(outlet::talkMenuItem)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains(longName), 10000);
        QVERIFY(console->toPlainText().contains(QStringLiteral("Loading map")));
        // The new run's console in place of the old one, from its own first line.
        QVERIFY(!console->toPlainText().contains(QStringLiteral("Server quits.")));
        QCOMPARE(console->toPlainText().section(QLatin1Char('\n'), 0, 0), banner);
        QCOMPARE(console->toPlainText().count(banner), 1);
        // Closing the window detaches; the run goes on.
        managementWindow().close();
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QVERIFY(!app->attach().attached());
        QVERIFY(serviceAnswers());
        QVERIFY(service->running());
    }

    // Another machine: an sshd of the test's own on 127.0.0.1, reached with the system's
    // ssh and a configuration made for it. Skipped where no sshd can run.
    void overSshTheSameWindowAndSshsMessageWhenItFails() {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        test::TestSshServer sshd(
            std::filesystem::path(CORVANE_HEADLESS_PATH).parent_path().string(),
            runtime.toStdString());
        if (!sshd.ok())
            QSKIP(qPrintable("no sshd for this test: " + QString::fromStdString(sshd.why())));
        // The desktop reads its ssh options as it starts.
        endDesktop();
        qputenv("CORVANE_SSH_CONFIG", QByteArray::fromStdString(sshd.clientConfig()));
        makeApp();
        makeFrontEnd();
        frontEnd->mainWindow().show();
        frontEnd->shell().applicationDidFinishLaunching({false, game});
        qunsetenv("CORVANE_SSH_CONFIG");
        startService();
        if (QTest::currentTestFailed()) return;

        // The commands an attach switches, as this program's own idle window has them.
        const auto commandStates = [this] {
            return std::vector<bool>{manWidget<QPushButton>(outlet::manQuitButton)->isEnabled(),
                                     manWidget<QLineEdit>(outlet::rconCommandText)->isEnabled(),
                                     menuItem(outlet::stopMenuItem)->isEnabled(),
                                     menuItem(outlet::talkMenuItem)->isEnabled()};
        };
        const std::vector<bool> idleCommands = commandStates();
        menuItem(outlet::attachMenuItem)->trigger();
        ui::AttachDialog& dialog = frontEnd->attachDialog();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(listButton(dialog)->isEnabled(), 10000);
        hostField(dialog)->setText(QString::fromStdString(sshd.address()));
        click(listButton(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(listedRow(QStringLiteral("service")) == 0, 30000);
        QCOMPARE(runTable(dialog)->item(0, 2)->text(), QString::fromStdString(document));
        click(attachButton(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(managementWindow().isVisible(), 5000);
        auto* players = manWidget<QTableWidget>(outlet::playerTable);
        QTRY_COMPARE_WITH_TIMEOUT(players->rowCount(), 3, 30000);
        QCOMPARE(childrenNamed("ssh"), 1);
        // The document is on the other machine: the run names its server itself.
        QTRY_COMPARE_WITH_TIMEOUT(managementWindow().windowTitle(),
                                  QStringLiteral("Attached service on 127.0.0.1 \u2014 Corvane"),
                                  5000);

        kickFirstPlayer(players);
        if (QTest::currentTestFailed()) return;

        // Detaching ends ssh and the bridge behind it; the run goes on.
        menuItem(outlet::detachMenuItem)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(processesRunning("corvane-headless bridge service"), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(childrenNamed("ssh"), 0, 5000);  // ended and reaped
        QVERIFY(service->running());
        QVERIFY(!service->err().contains(QStringLiteral("shutting the server down")));

        // A host whose key is not known: ssh's own message, in an alert and the status line.
        const std::size_t alertsBefore = alertTitles.size();
        const SshOptions unknownKey{"ssh", sshd.unknownHostConfig()};
        QVERIFY(app->attach().attach(
            attachTarget(attachPlaceOf(sshd.address()), "service", unknownKey)));
        auto* status = manWidget<QLabel>(outlet::manServerStatus);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connection lost: ")),
                                 30000);
        QVERIFY(status->text().contains(QStringLiteral("Host key verification failed.")));
        QCOMPARE(alertTitles.size(), alertsBefore + 1);
        QCOMPARE(alertTitles.back(), std::string("Cannot attach to the server"));
        QVERIFY(managementWindow().reconnectButton()->isVisible());
        app->attach().detach();
        QTRY_VERIFY_WITH_TIMEOUT(frontEnd->mainWindow().isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(childrenNamed("ssh"), 0, 5000);
        // A detach while the connection was lost gives back the commands it had switched off.
        QCOMPARE(commandStates(), idleCommands);
    }
};

QTEST_MAIN(AttachTest)
#include "AttachTest.moc"
