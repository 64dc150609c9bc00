// The console view follows the console text without copying it: appends arrive as what
// was appended, many in a burst make one view update, a new text replaces the view once,
// the text starting over at its cap trims the view from its top; the view follows the end
// only while it is there and not held; and the spinner animates at 10 frames a second only
// while it is shown.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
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

    // A view of a fixed size on screen, so that its scroll bar has a range.
    struct ShownView {
        QPlainTextEdit view;
        ShownView() {
            view.setReadOnly(true);
            view.setLineWrapMode(QPlainTextEdit::NoWrap);
            view.resize(400, 200);
            view.show();
        }
        QScrollBar& bar() { return *view.verticalScrollBar(); }
        QString topLine() { return view.document()->findBlockByNumber(bar().value()).text(); }
    };

    // Appends numbered lines as the console does; answers everything appended so far.
    QString lines(int from, int to) {
        for (int i = from; i < to; ++i) {
            controls.appendTextCapped(
                outlet::theText,
                QStringLiteral("line %1\n").arg(i, 5, 10, QLatin1Char('0')).toStdString(),
                consoleCap);
        }
        QString all;
        for (int i = 0; i < to; ++i)
            all += QStringLiteral("line %1\n").arg(i, 5, 10, QLatin1Char('0'));
        return all;
    }

  private slots:
    void init() { controls.setText(outlet::theText, ""); }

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

    void aNewTextReplacesTheViewOnce() {
        QPlainTextEdit view;
        view.setReadOnly(true);
        ui::ConsoleFollower follower(app.run(), &view);
        controls.appendText(outlet::theText, "old run\n");
        controls.setText(outlet::theText, "banner\n");
        controls.appendTextCapped(outlet::theText, "after\n", consoleCap);
        QTRY_COMPARE(viewText(view), QStringLiteral("banner\nafter\n"));
    }

    void theTextStartingOverAtItsCapTrimsTheViewAndKeepsTheLineInPlace() {
        ShownView shown;
        ui::ConsoleFollower follower(app.run(), &shown.view);
        lines(0, 1400);  // just under the cap
        follower.applyPending();
        QCOMPARE(viewText(shown.view), QString::fromStdString(controls.text(outlet::theText)));
        // The administrator scrolls back to a line near the end and reads it.
        shown.bar().setValue(1300);
        const QString read = shown.topLine();
        QCOMPARE(read, QStringLiteral("line 01300"));
        const QString all = lines(1400, 1700);  // the run's text starts over on the way
        QVERIFY(controls.text(outlet::theText).size() < std::size_t(300 * 11));
        follower.applyPending();
        const QString shownText = viewText(shown.view);
        // Lines went from the top only: what is left is the end of what came, whole lines.
        QVERIFY(shownText.size() < all.size());
        QVERIFY(shownText.size() <= int(2 * consoleCap));
        QVERIFY(all.endsWith(shownText));
        QVERIFY(shownText.startsWith(QStringLiteral("line ")));
        QCOMPARE(shown.topLine(), read);
        QVERIFY(shown.bar().value() < shown.bar().maximum());
    }

    void theViewFollowsTheEndOnlyWhileItIsThere() {
        ShownView shown;
        ui::ConsoleFollower follower(app.run(), &shown.view);
        lines(0, 100);
        follower.applyPending();
        QVERIFY(shown.bar().maximum() > 0);
        QCOMPARE(shown.bar().value(), shown.bar().maximum());
        // Scrolled back, it stays on the line read.
        shown.bar().setValue(10);
        lines(100, 150);
        follower.applyPending();
        QCOMPARE(shown.topLine(), QStringLiteral("line 00010"));
        // Back at the end, it follows again.
        shown.bar().setValue(shown.bar().maximum());
        lines(150, 200);
        follower.applyPending();
        QCOMPARE(shown.bar().value(), shown.bar().maximum());
        QVERIFY(viewText(shown.view).endsWith(QStringLiteral("line 00199\n")));
    }

    void aHeldViewStaysUntilScrolledToTheEnd() {
        ShownView shown;
        ui::ConsoleFollower follower(app.run(), &shown.view);
        lines(0, 100);
        follower.applyPending();
        // Held at the end (a match in the last page): more text does not move it.
        follower.setHeld(true);
        const int at = shown.bar().value();
        lines(100, 150);
        follower.applyPending();
        QCOMPARE(shown.bar().value(), at);
        QVERIFY(shown.bar().value() < shown.bar().maximum());
        // The administrator scrolls to the end: it follows again.
        shown.bar().setValue(shown.bar().maximum());
        QVERIFY(!follower.held());
        lines(150, 200);
        follower.applyPending();
        QCOMPARE(shown.bar().value(), shown.bar().maximum());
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
        // The run's text starts over at its cap on the way; the view ends with it.
        QTRY_VERIFY(
            viewText(view).endsWith(QString::fromStdString(controls.text(outlet::theText))));
        QTRY_VERIFY(follower.updates() > before);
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
