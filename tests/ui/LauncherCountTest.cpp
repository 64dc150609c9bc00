// The player count on a private session bus, as a dock listening for
// com.canonical.Unity.LauncherEntry would receive it.
#include <QDBusConnection>
#include <QProcess>
#include <QVariantMap>
#include <QtTest>

#include "app/ApplicationBadge.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Starts a private bus daemon and joins it as a second client, so that what updateApplicationBadge
// sends through QtPlatform travels over a real bus. The daemon's address goes into the environment
// before the platform first uses the session bus. Signals arrive later than the call that sent
// them, so onUpdate collects them in a list and the test waits for the list to grow.
class LauncherCountTest : public QObject {
    Q_OBJECT

  private:
    QProcess bus;
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

  public slots:
    // The parameter types must match the signal's arguments, a string and a map of variants, or Qt
    // D-Bus does not deliver it here.
    void onUpdate(const QString& appUri, const QVariantMap& properties) {
        updates << Update{appUri, properties};
    }

  private slots:
    void initTestCase() {
        // Without forking, the daemon stays a child of this process, so terminate reaches it at
        // the end. It prints its address on standard output, where readLine picks it up.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(5000)) QSKIP("dbus-daemon is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 5000);
        const QByteArray address = bus.readLine().trimmed();
        // Read by the program's first use of the session bus, which comes after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A connection under its own name is separate from the program's session bus connection,
        // so sender and listener are two clients.
        QDBusConnection dock =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("dock"));
        QVERIFY(dock.isConnected());
        // The empty service and path accept the signal from any sender and any object path.
        QVERIFY(dock.connect(QString(), QString(),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap))));
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void theBadgeCountGoesToTheLauncherAndZeroHidesIt() {
        MemoryPreferenceStore preferences;
        ui::QtPlatform platform(preferences);
        updateApplicationBadge(platform, 7);
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 1, 5000);
        QCOMPARE(updates[0].appUri, QStringLiteral("application://corvane.desktop"));
        QCOMPARE(updates[0].properties.value(QStringLiteral("count")).toLongLong(), 7);
        QCOMPARE(updates[0].properties.value(QStringLiteral("count-visible")).toBool(), true);

        updateApplicationBadge(platform, 0);
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 2, 5000);
        QCOMPARE(updates[1].properties.value(QStringLiteral("count-visible")).toBool(), false);

        updateApplicationBadge(platform, 55);  // above the last badge image: still the count
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 3, 5000);
        QCOMPARE(updates[2].properties.value(QStringLiteral("count")).toLongLong(), 55);

        // A poll that finds the same count tells the launcher nothing new.
        updateApplicationBadge(platform, 55);
        // Signals from one sender arrive in order, so an update for the repeated 55 would have
        // taken index 3 and the count there would not be 3.
        updateApplicationBadge(platform, 3);
        QTRY_COMPARE_WITH_TIMEOUT(updates.size(), 4, 5000);
        QCOMPARE(updates[3].properties.value(QStringLiteral("count")).toLongLong(), 3);
    }
};

QTEST_MAIN(LauncherCountTest)
#include "LauncherCountTest.moc"
