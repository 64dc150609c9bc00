// The window-system setting made before the QApplication: shared memory off for the
// connection Qt opens, the user's own choice kept, nothing left for child processes.
#include <QtTest>

#include "frontends/qt/WindowSystem.h"

using corvane::ui::WindowSystemSetup;

class WindowSystemTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row sets what it needs on an environment without either switch, whatever the
    // machine running the tests has set.
    void initTestCase() {
        savedQt_ = qgetenv("QT_XCB_NO_MITSHM");
        savedOwn_ = qgetenv("CORVANE_X11_SHARED_MEMORY");
    }
    void init() { clear(); }
    void cleanupTestCase() {
        clear();
        if (!savedQt_.isNull()) qputenv("QT_XCB_NO_MITSHM", savedQt_);
        if (!savedOwn_.isNull()) qputenv("CORVANE_X11_SHARED_MEMORY", savedOwn_);
    }

    void sharedMemoryIsOffWhileTheApplicationIsMadeUnlessTheUserChose_data() {
        QTest::addColumn<QByteArray>("qtSwitch");  // empty: not set
        QTest::addColumn<QByteArray>("ownSwitch");
        QTest::addColumn<QByteArray>("during");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("nothing set")
            << QByteArray() << QByteArray() << QByteArray("1") << QByteArray();
        QTest::newRow("the user's Qt switch")
            << QByteArray("0") << QByteArray() << QByteArray("0") << QByteArray("0");
        QTest::newRow("shared memory asked for")
            << QByteArray() << QByteArray("1") << QByteArray() << QByteArray();
        QTest::newRow("any other answer of our own")
            << QByteArray() << QByteArray("yes") << QByteArray("1") << QByteArray();
    }
    void sharedMemoryIsOffWhileTheApplicationIsMadeUnlessTheUserChose() {
        QFETCH(QByteArray, qtSwitch);
        QFETCH(QByteArray, ownSwitch);
        QFETCH(QByteArray, during);
        QFETCH(QByteArray, after);
        if (!qtSwitch.isNull()) qputenv("QT_XCB_NO_MITSHM", qtSwitch);
        if (!ownSwitch.isNull()) qputenv("CORVANE_X11_SHARED_MEMORY", ownSwitch);
        {
            WindowSystemSetup setup;
            QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), during);
            QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), !during.isNull());
        }
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), after);
        QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), !after.isNull());
    }

  private:
    static void clear() {
        qunsetenv("QT_XCB_NO_MITSHM");
        qunsetenv("CORVANE_X11_SHARED_MEMORY");
    }
    QByteArray savedQt_, savedOwn_;
};

QTEST_APPLESS_MAIN(WindowSystemTest)
#include "WindowSystemTest.moc"
