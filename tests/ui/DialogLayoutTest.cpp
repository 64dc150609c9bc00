// Every dialog is laid out for what it shows before it appears: on the first show of the
// About box, the Preferences panel and every alert, each label's text fits its label.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "DesktopFixture.h"
#include "app/CorvaneApp.h"
#include "common/Alerts.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

namespace {

// The labels of window whose text does not fit, with what they lack.
QStringList labelsThatDoNotFit(QWidget* window) {
    QStringList wrong;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if window did, so the answer does not
        // depend on the window already being on screen. Labels hidden on purpose are left out.
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        const QString name = label->objectName().isEmpty() ? label->text() : label->objectName();
        const QSize hint = label->sizeHint();
        // The height of wrapped text depends on its width, so the plain size hint says little. At
        // a width where the text breaks into three lines of 15 pixels, 45 are needed, and a label
        // 30 high is reported.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height()) {
                wrong << QStringLiteral("%1: %2 high, needs %3")
                             .arg(name)
                             .arg(label->height())
                             .arg(needed);
            }
        } else if (hint.width() > label->width() || hint.height() > label->height()) {
            wrong << QStringLiteral("%1: %2×%3, needs %4×%5")
                         .arg(name)
                         .arg(label->width())
                         .arg(label->height())
                         .arg(hint.width())
                         .arg(hint.height());
        }
    }
    return wrong;
}

// Looks at a window at its first show event: what the administrator sees first.
class FirstShow : public QObject {
  public:
    // Must be constructed before the window is shown, or the first show event has already gone by.
    // The window is not owned and has to outlive the use of this object.
    explicit FirstShow(QWidget* window) : window_(window) { window->installEventFilter(this); }
    // The two lists are filled only when this turns true; until then an empty wrong says nothing
    // about the fit.
    bool seen = false;
    QStringList wrong;
    QStringList texts;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Later shows are ignored, because by then the layout may have caught up and would hide a
        // bad first appearance. The filter runs before the window handles the event itself.
        if (watched == window_ && event->type() == QEvent::Show && !seen) {
            seen = true;
            wrong = labelsThatDoNotFit(window_);
            for (QLabel* label : window_->findChildren<QLabel*>()) texts << label->text();
        }
        // The event always goes on to the window; this object only watches.
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

// Measures label sizes at the moment a dialog first appears, before further events can correct the
// layout. FirstShow is installed on a dialog, the dialog is opened through its menu action or
// directly, and what was recorded is then asserted. The order matters: a watcher installed after
// the dialog has opened would record nothing.
class DialogLayoutTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private slots:
    void init() {
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        showDesktop();
    }

    void cleanup() {
        QCoreApplication::processEvents();
        endDesktop();
    }

    void theAboutBoxShowsItsWholeTextTheFirstTime() {
        QDialog& box = frontEnd->aboutBox();
        FirstShow first(&box);
        frontEnd->menus().about->trigger();
        QTRY_VERIFY(box.isVisible());
        QVERIFY(first.seen);
        QVERIFY2(first.texts.contains(QStringLiteral("Corvane\n(MoH: Breakthrough)")),
                 qPrintable(first.texts.join(" | ")));
        QVERIFY2(first.wrong.isEmpty(), qPrintable(first.wrong.join("; ")));
        // Measured again once pending layout work has run, so the text must fit both at first
        // sight and after the layout settles.
        QCoreApplication::processEvents();
        const QStringList after = labelsThatDoNotFit(&box);
        QVERIFY2(after.isEmpty(), qPrintable(after.join("; ")));
    }

    void thePreferencesPanelFits() {
        QWidget* panel = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("prefsPanel")) panel = w;
        }
        QVERIFY(panel);
        FirstShow first(panel);
        frontEnd->menus().prefs->trigger();
        QTRY_VERIFY(panel->isVisible());
        QVERIFY2(first.wrong.isEmpty(), qPrintable(first.wrong.join("; ")));
        // labelsThatDoNotFit looks at QLabel only, so the check box's text is compared separately.
        auto* check = panel->findChild<QCheckBox*>(QStringLiteral("autoUpdateCheck"));
        QVERIFY(check->sizeHint().width() <= check->width());
        // Closes the panel so that it is not still open when cleanup ends the desktop.
        static_cast<QDialog*>(panel)->reject();
    }

    void everyAlertFitsWithALongMessage() {
        // The long path has few places to break, which puts the width of the box to the test as
        // well as its height.
        const std::string longPath =
            "/home/administrator/Games/Medal of Honor Breakthrough/servers/weekend tournament/"
            "main/corvanebrk.cfg";
        for (const AlertDescription& row : alertTable()) {
            const AlertRequest request{
                row.kind,
                "Corvane could not write " + longPath +
                    ".\nThe amount of bots (16) is equal to, or bigger than the maximum amount of "
                    "players (16).",
                "255.255.255.255"};
            // A new box for each alert gives each one a first show of its own.
            QMessageBox box;
            ui::QtPlatform::fillAlertBox(box, request);
            FirstShow first(&box);
            // show returns at once, where exec would wait for an answer.
            box.show();
            QCoreApplication::processEvents();
            QVERIFY2(first.wrong.isEmpty(), qPrintable(QString::fromStdString(request.title) +
                                                       ": " + first.wrong.join("; ")));
            box.hide();
        }
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
