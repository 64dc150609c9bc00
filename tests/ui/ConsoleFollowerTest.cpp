// The console view follows the console text without copying it: appends arrive as what
// was appended, many in a burst make one view update, a replaced text replaces the view
// once; and the spinner animates at 10 frames a second only while it is shown.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QtTest>
#include <thread>

#include "ListedProcessTable.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "console/ConsoleChannel.h"
#include "frontends/qt/ConsoleFollower.h"
#include "frontends/qt/QtPlatform.h"
#include "frontends/qt/Spinner.h"
#include "model/Controls.h"

using namespace corvane;

class ConsoleFollowerTest : public QObject {
    Q_OBJECT

  private:
    // The core as the program has it: the model publishes on the main thread through the
    // event queue, and the follower is a console sink of the run.
    MemoryPreferenceStore preferences;
    ui::QtPlatform platform{preferences};
    RealClock clock;
    test::ListedProcessTable processes;
    CorvaneApp app{platform, clock, preferences, processes};
    Controls& controls = app.controls();
    QString viewText(QPlainTextEdit& view) { return view.toPlainText(); }

    // Counts the timer events a widget gets: each is a wake-up of the program.
    class TimerEvents : public QObject {
      public:
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Timer) ++count;
            return false;
        }
    };

  private slots:
    void aBurstOfAppendsIsOneUpdateAndTheViewEqualsTheText() {
        QPlainTextEdit view;
        view.setReadOnly(true);
        ui::ConsoleFollower follower(app.run(), &view);
        controls.appendText(outlet::theText, "first\n");
        QTRY_COMPARE(viewText(view), QStringLiteral("first\n"));
        const int before = follower.updates();
        // A burst from two threads, as the console gets it from the reader and the loop.
        std::thread other([this] {
            for (int i = 0; i < 200; ++i) controls.appendTextCapped(outlet::theText, "o\n", 16384);
        });
        for (int i = 0; i < 200; ++i) controls.appendTextCapped(outlet::theText, "m\n", 16384);
        other.join();
        QTRY_COMPARE(viewText(view), QString::fromStdString(controls.text(outlet::theText)));
        QVERIFY(follower.updates() - before <= 3);
    }

    void aTextReplacedAtTheCapReplacesTheViewOnce() {
        QPlainTextEdit view;
        view.setReadOnly(true);
        ui::ConsoleFollower follower(app.run(), &view);
        controls.setText(outlet::theText, std::string(consoleCap + 1, 'x'));
        controls.appendTextCapped(outlet::theText, "newest\n", consoleCap);  // replaces
        controls.appendTextCapped(outlet::theText, "after\n", consoleCap);   // appends
        QTRY_COMPARE(viewText(view), QStringLiteral("newest\nafter\n"));
        QCOMPARE(controls.text(outlet::theText), std::string("newest\nafter\n"));
    }

    void updatesComeAtMostAboutThirtyTimesASecond() {
        QPlainTextEdit view;
        view.setReadOnly(true);
        ui::ConsoleFollower follower(app.run(), &view);
        QElapsedTimer clock;
        clock.start();
        const int before = follower.updates();
        while (clock.elapsed() < 500) {
            controls.appendTextCapped(outlet::theText, "line\n", consoleCap);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(viewText(view), QString::fromStdString(controls.text(outlet::theText)));
        // 500 ms of appends at full speed: one update per 33 ms at most, and the last.
        QVERIFY2(follower.updates() - before <= 500 / ui::ConsoleFollower::updateMilliseconds + 2,
                 qPrintable(QString::number(follower.updates() - before)));
    }

    void theSpinnerAnimatesOnlyWhileShown() {
        QWidget window;
        auto* spinner = new ui::Spinner(&window);
        TimerEvents timers;
        spinner->installEventFilter(&timers);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shown, it draws a new frame at each tick.
        const QImage first = spinner->grab().toImage();
        QTRY_VERIFY(spinner->grab().toImage() != first);
        QVERIFY(timers.count > 0);
        spinner->hide();
        // Hidden, nothing wakes it and it stays on its frame.
        const QImage stopped = spinner->grab().toImage();
        timers.count = 0;
        QTest::qWait(3 * ui::Spinner::frameMilliseconds);
        QCOMPARE(timers.count, 0);
        QCOMPARE(spinner->grab().toImage(), stopped);
    }
};

QTEST_MAIN(ConsoleFollowerTest)
#include "ConsoleFollowerTest.moc"
