// The real main window, offscreen, driven through its widgets.
#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

#include "DesktopFixture.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Types and presses keys in the main window's fields and sliders, then compares three places: the
// widget, its partner widget and the model behind app->controls(). An edit by the user has to
// reach the model and may raise an alert, while a write by the program has to reach the widgets
// and raise none. Alerts are recorded in a list that starts empty for each test.
class MainWindowTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    std::vector<AlertRequest> alerts;

  private slots:
    void init() {
        alerts.clear();
        // Keeps each alert for the tests to inspect and answers 0 at once, so no dialog waits for
        // a click.
        platform.alertResponder = [this](const AlertRequest& a) {
            alerts.push_back(a);
            return 0;
        };
        showDesktop();
    }

    void cleanup() { endDesktop(); }

    void showsTheValuesOfANewDocument() {
        // "[*]" marks where Qt shows the unsaved-changes marker.
        QCOMPARE(frontEnd->mainWindow().windowTitle(), QStringLiteral("Corvane Breakthrough[*]"));
        QCOMPARE(mainWidget<QLineEdit>(outlet::serverName)->text(),
                 QStringLiteral("Mac OSX power server"));
        QCOMPARE(mainWidget<QLineEdit>(outlet::netPortLabel)->text(), QStringLiteral("12203"));
        // The port shows twice, as text in a field and as a slider position, and both have to
        // start at 12203.
        QCOMPARE(mainWidget<QSlider>(outlet::setNetPort)->value(), 12203);
        QCOMPARE(mainWidget<QLineEdit>(outlet::setRconPass)->echoMode(), QLineEdit::Password);
    }

    void typingANumberMovesItsSlider() {
        typeInto(mainWidget<QLineEdit>(outlet::netPortLabel), QStringLiteral("27960"));
        QCOMPARE(mainWidget<QSlider>(outlet::setNetPort)->value(), 27960);
        QCOMPARE(app->controls().integer(outlet::setNetPort), 27960);
        QVERIFY(alerts.empty());
    }

    void aNumberOutsideTheSliderRangeKeepsTheModelsInteger() {
        typeInto(mainWidget<QLineEdit>(outlet::maxPlayersLabel), QStringLiteral("500x"));
        // The leading digits of "500x" give 500. A QSlider clamps what it is given to its range;
        // if the clamped position came back as an edit, the model would lose its 500 and the field
        // its text.
        QCOMPARE(app->controls().integer(outlet::setMaxPlayers), 500);
        QCOMPARE(mainWidget<QLineEdit>(outlet::maxPlayersLabel)->text(), QStringLiteral("500x"));
    }

    void movingASliderRewritesItsField() {
        auto* slider = mainWidget<QSlider>(outlet::setMaxPing);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCoreApplication::processEvents();
        // The new position is read back, so the test does not depend on the size of a page step.
        const int value = slider->value();
        QVERIFY(value > 0);
        QCOMPARE(mainWidget<QLineEdit>(outlet::maxPingLabel)->text(), QString::number(value));
        QCOMPARE(app->controls().integer(outlet::setMaxPing), value);
    }

    void aShortPasswordRaisesTheAlert() {
        typeInto(mainWidget<QLineEdit>(outlet::setRconPass), QStringLiteral("abc"));
        QCOMPARE(int(alerts.size()), 1);
        QCOMPARE(QString::fromStdString(alerts[0].title),
                 QStringLiteral("Your rcon password is too short"));
        // The alert is a warning and no refusal: the short password stays in the model.
        QCOMPARE(app->controls().text(outlet::setRconPass), std::string("abc"));
    }

    void loadingValuesIntoTheModelTriggersNoAction() {
        // A program write (as a document load does) must not look like an edit.
        app->controls().setText(outlet::setRconPass, "x");
        app->controls().setText(outlet::netPortLabel, "");
        // An alert set off by the posted updates would come now, so the list is checked after
        // this.
        QCoreApplication::processEvents();
        QVERIFY(alerts.empty());
        QCOMPARE(mainWidget<QLineEdit>(outlet::netPortLabel)->text(), QString());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
