// The console's and the player table's scroll bars paint on the main thread alone, and
// look exactly as the application's style draws them.
#include <dirent.h>

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DesktopFixture.h"

#include "frontends/qt/BandedScrollBars.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/ManagementWindow.h"

using namespace corvane;

namespace {

// The times each of Qt's pooled threads went to sleep, by thread id.
std::map<std::string, long> pooledThreadSleeps() {
    std::map<std::string, long> sleeps;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return sleeps;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        if (name != "Thread (pooled)") continue;
        std::ifstream status(dir + "/status");
        std::string key;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:") {
                status >> sleeps[e->d_name];
                break;
            }
        }
    }
    closedir(tasks);
    return sleeps;
}

// Whether each of Qt's pooled threads is asleep, so that its last sleep is counted.
bool pooledThreadsAsleep() {
    for (const auto& [thread, sleeps] : pooledThreadSleeps()) {
        std::ifstream stat("/proc/self/task/" + thread + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');  // the state follows the name in parentheses
        if (end == std::string::npos || line.compare(end, 3, ") S") != 0) return false;
    }
    return true;
}

// Starts every thread the global pool may have, so that work handed to it shows up as
// more sleeps of those threads rather than as threads that come and go.
void startEveryPooledThread() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    QSemaphore started, release, finished;
    for (int i = 0; i < count; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
            finished.release();
        });
    }
    // Each task holds its thread until all have started, so each has a thread of its own.
    started.acquire(count);
    release.release(count);
    finished.acquire(count);  // the threads stay, waiting for work (waitForDone ends them)
}

// The scroll bar as the style given draws it, into an image of its size.
QImage drawn(QScrollBar* bar, QStyle* style) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
    return image;
}

}  // namespace

class BandedScrollBarsTest : public QObject, public test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private slots:
    void init() {
        makeApp();
        makeFrontEnd();
    }
    void cleanup() { endDesktop(); }

    // The management window's console and player table, grown past their views, with
    // scroll bars tall enough for Qt to split their fills: moving them, as every poll's
    // output and answer do, wakes none of Qt's pooled threads.
    void theManagementWindowScrollsWithoutWakingQtsThreadPool() {
        QWidget& window = frontEnd->managementWindow();
        window.resize(900, 900);
        app->controls().setVisible(outlet::managementWindow, true);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* console = window.findChild<QPlainTextEdit*>(QStringLiteral("theText"));
        auto* players = window.findChild<QTableWidget*>(QStringLiteral("playerTable"));
        QVERIFY(console && players);
        QString text;
        for (int i = 0; i < 400; ++i) text += QStringLiteral("line %1 of the output\n").arg(i);
        console->setPlainText(text);
        players->setRowCount(200);
        QApplication::processEvents();
        std::vector<QScrollBar*> bars{console->verticalScrollBar(), players->verticalScrollBar()};
        for (QScrollBar* bar : bars) {
            QTRY_VERIFY2_WITH_TIMEOUT(bar->isVisible(), bar == bars[0] ? "console" : "players",
                                      5000);
            QVERIFY2(bar->height() > 2 * ui::scrollBarBandRows, qPrintable(bar->objectName()));
        }
        startEveryPooledThread();
        QTRY_VERIFY_WITH_TIMEOUT(pooledThreadsAsleep(), 5000);
        const auto before = pooledThreadSleeps();
        QVERIFY(!before.empty());
        for (int step = 0; step <= 4; ++step) {
            for (QScrollBar* bar : bars) {
                bar->setValue(bar->maximum() * step / 4);
                bar->repaint();
            }
        }
        QCOMPARE(pooledThreadSleeps(), before);
    }

    // Band by band, the picture is the style's own, whatever the height and position.
    void theBandsLookAsTheStyleDrawsTheWholeBar_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("value");
        for (const int height : {40, 64, 65, 200, 513}) {
            for (const int value : {0, 37, 100}) {
                QTest::addRow("%d px at %d", height, value) << height << value;
            }
        }
    }
    void theBandsLookAsTheStyleDrawsTheWholeBar() {
        QFETCH(int, height);
        QFETCH(int, value);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.setValue(value);
        bar.resize(bar.sizeHint().width(), height);
        QCOMPARE(drawn(&bar, ui::bandedScrollBarStyle()), drawn(&bar, QApplication::style()));
    }
};

QTEST_MAIN(BandedScrollBarsTest)
#include "BandedScrollBarsTest.moc"
