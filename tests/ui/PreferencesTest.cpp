// The number fields of the Preferences panel, typed into as the administrator types: a value
// in range is stored and shown, any other is refused with the beep and a line under the field
// naming the range, and the field shows the stored value again.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "DesktopFixture.h"
#include "TempDir.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"

using namespace corvane;

// Opens the Preferences panel through its menu item and types into three number fields whose
// stored values are set before the program starts. Each entry is followed to four places: the
// field's text, the preference store, the note label and the platform's count of beeps. An
// accepted value changes the store, clears the note and is silent; a refused one leaves the store
// as it was, beeps once and fills the note. The panel is looked up afresh at each use, so the
// helpers hold no pointer to it.
class PreferencesTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    test::TempDir temp;

    // Never returns null: qFatal() ends the program when no top-level widget has the name, so
    // callers use the result unchecked.
    QWidget* panel() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("prefsPanel")) return w;
        }
        qFatal("no Preferences panel");
    }
    // A field's object name is also the key of its preference, which lets one name serve both
    // lookups.
    QLineEdit* field(const QString& name) { return panel()->findChild<QLineEdit*>(name); }
    QLabel* note(const QString& name) {
        // The label is named after its field: "consoleLogDays" has "consoleLogDaysNote".
        return panel()->findChild<QLabel*>(name + QStringLiteral("Note"));
    }
    void openPanel() {
        frontEnd->menus().prefs->trigger();
        QTRY_VERIFY(panel()->isVisible());
        // Typing and loss of focus work as for a user only in the active window, so the helper
        // waits until the panel is active.
        QApplication::setActiveWindow(panel());
        QVERIFY(QTest::qWaitForWindowActive(panel()));
    }

  private slots:
    void init() {
        platform.alertResponder = [](const AlertRequest&) { return 0; };
        // Stored before the program starts, so these are the values it finds, and those a refused
        // entry has to bring back.
        preferences.set("serverStopTimeout", "45");
        preferences.set("consoleLogDays", "7");
        preferences.set("consoleLogMegabytes", "300");
        showDesktop();
        // The path lies in the temporary folder, and nothing here creates it.
        frontEnd->shell().applicationDidFinishLaunching({false, temp.file("no-game-here")});
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // A test can end with the panel open, as a refusal does not close it. reject() closes it
        // before the desktop is taken down.
        if (QWidget* p = panel()) static_cast<QDialog*>(p)->reject();
        QCoreApplication::processEvents();
        endDesktop();
    }

    // The rows stand just outside the limits, far outside, or are no numbers at all. The lower
    // limits differ: 0 is refused for seconds and megabytes, which start at 1, but is a valid
    // number of days, so that field is tried with -1. Empty text and words get the same range line
    // as a number that is too large.
    void aValueOutOfRangeIsRefusedAndTheStoredOneComesBack_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("range");
        const QString seconds = QStringLiteral("From 1 to 3600 seconds.");
        const QString days = QStringLiteral("From 0 to 36500 days.");
        const QString megabytes = QStringLiteral("From 1 to 1048576 megabytes.");
        QTest::newRow("seconds, too many") << "serverStopTimeout"
                                           << "45"
                                           << "99999" << seconds;
        QTest::newRow("seconds, none") << "serverStopTimeout"
                                       << "45"
                                       << "0" << seconds;
        QTest::newRow("seconds, one past") << "serverStopTimeout"
                                           << "45"
                                           << "3601" << seconds;
        QTest::newRow("seconds, empty") << "serverStopTimeout"
                                        << "45"
                                        << "" << seconds;
        QTest::newRow("seconds, words") << "serverStopTimeout"
                                        << "45"
                                        << "ten" << seconds;
        QTest::newRow("days, one past") << "consoleLogDays"
                                        << "7"
                                        << "36501" << days;
        QTest::newRow("days, far past") << "consoleLogDays"
                                        << "7"
                                        << "9999999" << days;
        QTest::newRow("days, negative") << "consoleLogDays"
                                        << "7"
                                        << "-1" << days;
        QTest::newRow("megabytes, none") << "consoleLogMegabytes"
                                         << "300"
                                         << "0" << megabytes;
        QTest::newRow("megabytes, one past") << "consoleLogMegabytes"
                                             << "300"
                                             << "1048577" << megabytes;
    }
    void aValueOutOfRangeIsRefusedAndTheStoredOneComesBack() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, range);
        openPanel();
        QCOMPARE(field(name)->text(), stored);
        QVERIFY(note(name));
        QCOMPARE(note(name)->text(), QString());
        // The counter runs on, so the test compares the difference and not the total.
        const int beeps = platform.beeps;
        typeInto(field(name), typed);
        QCOMPARE(field(name)->text(), stored);
        QCOMPARE(preferences.get(name.toStdString()), std::optional(stored.toStdString()));
        QCOMPARE(platform.beeps - beeps, 1);
        QCOMPARE(note(name)->text(), range);
        QVERIFY(panel()->isVisible());  // Return left the panel open, the line in view
        // Leaving the field after the refusal is no second entry.
        field(name)->clearFocus();
        QCoreApplication::processEvents();
        QCOMPARE(note(name)->text(), range);
        // A QLineEdit reports the end of editing on Return and again when it loses focus. If the
        // second report were handled as a new entry, there would be another beep.
        QCOMPARE(platform.beeps - beeps, 1);
    }

    void aValueInRangeIsStoredAndTheRunUsesIt() {
        openPanel();
        // Refused on purpose, so that the note holds a line which the next, valid entry has to
        // clear.
        typeInto(field("serverStopTimeout"), QStringLiteral("99999"));
        const int beeps = platform.beeps;
        // This entry ends with Tab, by leaving the field, and has to be stored just as with
        // Return. 3600 is the upper limit itself and belongs to the range.
        typeInto(field("serverStopTimeout"), QStringLiteral("3600"), Qt::Key_Tab);
        QCOMPARE(field("serverStopTimeout")->text(), QStringLiteral("3600"));
        QCOMPARE(note("serverStopTimeout")->text(), QString());
        QCOMPARE(platform.beeps, beeps);
        // The launch controller has the new value without a restart of the program.
        QCOMPARE(app->launchController().serverStopTimeout(), 3600);
        // The limits 0 and 1048576 are valid too, so they are stored without a beep.
        typeInto(field("consoleLogDays"), QStringLiteral("0"));
        QCOMPARE(preferences.get("consoleLogDays"), std::optional<std::string>("0"));
        typeInto(field("consoleLogMegabytes"), QStringLiteral("1048576"));
        QCOMPARE(preferences.get("consoleLogMegabytes"), std::optional<std::string>("1048576"));
        QCOMPARE(platform.beeps, beeps);
    }

    // A line about an earlier refusal is gone when the panel is opened again.
    void theRangeLineIsGoneAtTheNextOpening() {
        openPanel();
        typeInto(field("consoleLogDays"), QStringLiteral("40000"));
        QCOMPARE(note("consoleLogDays")->text(), QStringLiteral("From 0 to 36500 days."));
        // Closes the panel while the line still shows; opening it again has to clear the note.
        static_cast<QDialog*>(panel())->reject();
        QCoreApplication::processEvents();
        openPanel();
        QCOMPARE(note("consoleLogDays")->text(), QString());
        // 40000 was never stored, so the field shows the 7 from the set-up.
        QCOMPARE(field("consoleLogDays")->text(), QStringLiteral("7"));
    }
};

QTEST_MAIN(PreferencesTest)
#include "PreferencesTest.moc"
