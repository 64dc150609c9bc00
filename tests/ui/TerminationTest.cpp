// SIGTERM to the desktop program during a run: the server is shut down in order, the bans
// of the run reach the ban list, and only then does the program end.
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QtTest>
#include <filesystem>

#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"
#include "frontends/qt/TerminationSignals.h"

using namespace corvane;

class TerminationTest : public QObject {
    Q_OBJECT

  private slots:
    void sigtermDuringARunShutsTheServerDownBeforeTheProgramEnds() {
        test::TempDir dir;
        std::filesystem::create_directory(dir.file("main"));
        std::filesystem::copy_file(CORVANE_STANDIN_PATH, dir.file("mohaab_server"));
        ::chmod(dir.file("mohaab_server").c_str(), 0755);
        const std::string received = dir.file("received.log");
        qputenv("STANDIN_LOG", received.c_str());
        qputenv("STANDIN_MAP_DELAY_MS", "0");
        qputenv("STANDIN_HUMANS", "3");

        MemoryPreferenceStore preferences;
        ui::QtPlatform platform(preferences);
        std::vector<std::string> alerts;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts.push_back(a.title);
            return 0;  // "OK" to the ban
        };
        ScaledClock clock(60.0);
        CorvaneApp app(platform, clock, preferences);
        ui::DesktopFrontEnd frontEnd(app);
        Controls& c = app.controls();
        c.setText(outlet::gameFolder, dir.path());
        QVERIFY(app.gameFolderCheck().checkCurrentGameFolder());
        bool quit = false;
        ui::TerminationSignals termination(
            app.launchController(), [&quit] { quit = true; }, nullptr);

        app.launchController().launchGame();
        QTRY_VERIFY_WITH_TIMEOUT(!c.rows(outlet::playerTable).empty(), 20000);
        int human = -1;
        const auto rows = c.rows(outlet::playerTable);
        for (std::size_t i = 0; i < rows.size() && human < 0; ++i) {
            if (rows[i].back() != "IP Error" && rows[i].back().find('.') != std::string::npos) {
                human = static_cast<int>(i);
            }
        }
        QVERIFY(human >= 0);
        const std::string address = rows[static_cast<std::size_t>(human)].back();
        c.setSelection(outlet::playerTable, {human}, Origin::user);
        app.launchController().manBanPlayer();
        QCOMPARE(c.text(outlet::bannedListString), address);

        ::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(quit, 30000);
        // By the time the program may end, the run is over and folded back.
        QVERIFY(!app.launchController().runInProgress());
        QVERIFY(!std::filesystem::exists(dir.file("main/corvanebrk.cfg")));
        const auto bans = c.rows(outlet::bannedList);
        QCOMPARE(int(bans.size()), 1);
        QCOMPARE(bans[0][0], address);
        QCOMPARE(c.integer(outlet::serverEdited), 1);
        QVERIFY(test::readFile(received).find("\nquit") != std::string::npos ||
                test::readFile(received).find(" quit\n") != std::string::npos);
        // No question was asked to quit, though players were connected.
        for (const auto& title : alerts) QVERIFY(title != "There are players connected");
        if (auto& task = app.launchController().session().myTask) task->terminate();
    }
};

QTEST_MAIN(TerminationTest)
#include "TerminationTest.moc"
