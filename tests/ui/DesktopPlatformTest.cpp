// The desktop's Platform: window frames are kept only for windows that were shown, and a
// web page that no browser opens ends in an alert with its address.
#include <sys/stat.h>

#include <QApplication>
#include <QMainWindow>
#include <QtTest>

#include "AnsweringQtPlatform.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Tests the platform class alone, without the app: each test builds its own preference store and
// platform. One test saves frames for plain windows, and the other puts a scripted opener first on
// PATH and watches the alerts.
class DesktopPlatformTest : public QObject {
    Q_OBJECT

  private slots:
    void aWindowNeverShownKeepsItsStoredFrame() {
        MemoryPreferenceStore preferences;
        // A marker that is no real frame, so any overwriting shows.
        preferences.set("winManagement", "stored");
        ui::QtPlatform platform(preferences);
        QMainWindow shown, hidden;
        // The platform is given only an outlet and a preference key, so the object name is what
        // ties each window to its outlet.
        shown.setObjectName(QStringLiteral("mainWindow"));
        hidden.setObjectName(QStringLiteral("managementWindow"));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        platform.saveWindowFrame(outlet::mainWindow, "winMain");
        platform.saveWindowFrame(outlet::managementWindow, "winManagement");
        QVERIFY(preferences.get("winMain").has_value());
        QCOMPARE(preferences.get("winManagement").value_or(""), std::string("stored"));
        // Shown once and hidden again counts as shown: the frame must now be saved although the
        // window is not visible at that moment.
        hidden.show();
        hidden.hide();
        platform.saveWindowFrame(outlet::managementWindow, "winManagement");
        QVERIFY(preferences.get("winManagement").value_or("") != "stored");
    }

    void aPageNoBrowserOpensEndsInAnAlertWithItsAddress() {
        test::TempDir bin;
        const std::string opener = bin.file("xdg-open");
        test::writeFile(opener, "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
        ::chmod(opener.c_str(), 0755);
        // The temporary folder comes first, so the script is found before an installed xdg-open.
        test::ScopedEnv path("PATH", bin.path() + ":/usr/bin:/bin");
        MemoryPreferenceStore preferences;
        test::AnsweringQtPlatform platform(preferences);
        std::vector<AlertRequest> alerts;
        platform.alertResponder = [&alerts](const AlertRequest& a) {
            alerts.push_back(a);
            return 0;
        };
        const std::string url = "https://example.invalid/index.php?view=article&id=53";
        platform.openUrl(url);
        // The opener's failure is reported later through the event loop, so the test waits up to
        // ten seconds for it.
        QTRY_COMPARE_WITH_TIMEOUT(int(alerts.size()), 1, 10000);
        QCOMPARE(int(alerts[0].kind), int(AlertKind::pageNotOpened));
        QCOMPARE(alerts[0].title, std::string("The page could not be opened"));
        QVERIFY(alerts[0].message.find(url) != std::string::npos);

        // A browser that opens the page: no alert.
        test::writeFile(opener, "#!/bin/sh\nexit 0\n");
        platform.openUrl(url);
        // Success gives no signal to wait for, so the test allows 300 ms for an unwanted alert;
        // the count must stay at 1.
        QTest::qWait(300);
        QCOMPARE(int(alerts.size()), 1);
    }
};

QTEST_MAIN(DesktopPlatformTest)
#include "DesktopPlatformTest.moc"
