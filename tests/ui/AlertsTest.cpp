// Every alert of the alert table, shown as the desktop shows it (a real modal box): Escape
// and the window's close button give the harmless answer, chosen by meaning.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "common/Alerts.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/QtPlatform.h"

using namespace corvane;

// Checks the alert table against the kinds and wordings it describes, then shows alerts as real
// message boxes and compares the button the platform reports with the one expected. The box tests
// go through answerWhen, which has to act on a box while the call that opened it is still blocked.
// Answers are compared by button title, not by index, so a test reads the same wherever a button
// stands in its request.
class AlertsTest : public QObject {
    Q_OBJECT

  private:
    // Declared before platform, which is constructed from it.
    MemoryPreferenceStore preferences;
    ui::QtPlatform platform{preferences};

    // The address is the detail a title may carry, as the ban's does in its brackets.
    static AlertRequest requestFor(const AlertDescription& row) {
        return {row.kind, "What the alert says.", "192.168.1.5"};
    }

    // Shows the alert through the platform, ends it as finish does once it is up, and
    // answers the title of the button the platform reported.
    QString answerWhen(const AlertRequest& request, const std::function<void(QMessageBox*)>& finish,
                       QMessageBox::Icon* icon = nullptr) {
        bool finished = false;
        // Queued before runAlert, because that call returns only once the box is closed: the timer
        // fires inside the box's own event loop, where finish can press a key or close it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;  // the test fails below: the platform answered without a box
            if (icon) *icon = box->icon();
            finish(box);
            finished = true;
        });
        const int index = platform.runAlert(request);
        // An empty string stands for "no box was shown" or "index outside the buttons". It equals
        // no expected title, so the caller's comparison fails.
        if (!finished || index < 0 || index >= int(request.buttons.size())) return QString();
        return QString::fromStdString(request.buttons[std::size_t(index)]);
    }

  private slots:
    void everyKindHasItsOneRow() {
        QVERIFY(alertTable().size() >= 20);
        QCOMPARE(alertTable().size(), std::size_t(AlertKind::unlisted));
        // With as many rows as kinds and a row found for every kind, no kind can have two: a
        // duplicate would leave another kind without a row.
        for (std::size_t k = 0; k < std::size_t(AlertKind::unlisted); ++k) {
            const AlertDescription* row = describedAlert(AlertKind(k));
            QVERIFY2(row && row->kind == AlertKind(k), qPrintable(QString::number(k)));
        }
        QVERIFY(!describedAlert(AlertKind::unlisted));
    }

    void aRequestOfAKindHasItsRowsWording() {
        const AlertRequest ban{AlertKind::banConfirmation, "Sure?", "10.0.0.7"};
        QCOMPARE(QString::fromStdString(ban.title),
                 QStringLiteral("This IP (10.0.0.7) will be banned"));
        QCOMPARE(ban.buttons, (std::vector<std::string>{"OK", "Cancel"}));
        // Built from its wording, an alert of the table gets its kind.
        const AlertRequest worded{ban.title, ban.message, ban.buttons};
        // Compared as int so that a failure can print both values.
        QCOMPARE(int(worded.kind), int(AlertKind::banConfirmation));
    }

    void everyAlertsEscapeAndCloseGiveItsHarmlessAnswer() {
        for (const AlertDescription& row : alertTable()) {
            const AlertRequest request = requestFor(row);
            const QString title = QString::fromStdString(request.title);
            // Addresses are compared, so the loop must take its rows by reference; a copy would
            // never match.
            QVERIFY2(describedAlert(request) == &row, qPrintable(title));
            const QString harmless =
                QString::fromUtf8(row.harmlessAnswer.data(), int(row.harmlessAnswer.size()));
            // By meaning: "Cancel" wherever there is one, never a button that acts.
            const QStringList buttons = [&] {
                QStringList list;
                for (const auto& b : request.buttons) list << QString::fromStdString(b);
                return list;
            }();
            QVERIFY2(buttons.contains(harmless), qPrintable(title));
            if (buttons.contains(QStringLiteral("Cancel"))) {
                QVERIFY2(harmless == QStringLiteral("Cancel"), qPrintable(title));
            }
            for (const QString acting : {"Online help", "Yes", "Zero bots"}) {
                QVERIFY2(harmless != acting, qPrintable(title));
            }

            // Each row opens two boxes in turn, one ended by Escape and one by closing, since the
            // two are separate ways out of a dialog.
            const QString onEscape =
                answerWhen(request, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
            QVERIFY2(onEscape == harmless, qPrintable(title + ": Escape gave " + onEscape));
            const QString onClose = answerWhen(request, [](QMessageBox* box) { box->close(); });
            QVERIFY2(onClose == harmless, qPrintable(title + ": closing gave " + onClose));
        }
    }

    void theButtonsKeepTheirOrderAndTheFirstIsTheDefault() {
        const AlertRequest request{AlertKind::playersConnected, "Are you sure?"};
        const QString chosen = answerWhen(request, [](QMessageBox* box) {
            QTest::keyClick(box, Qt::Key_Return);  // the default button
        });
        QCOMPARE(chosen, QStringLiteral("Cancel"));
        const QString ok = answerWhen(request, [](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) {
                // The style may put a mnemonic "&" into a button's text, so it is removed before
                // comparing; text() gives a copy and the button keeps its own. The reported index
                // must lead back to "OK" even if the box lays its buttons out in another order.
                if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) b->click();
            }
        });
        QCOMPARE(ok, QStringLiteral("OK"));
    }

    void alertsUseTheIconThatFits_data() {
        // Qt Test runs the function of the same name without _data once per row, and QFETCH finds
        // the values by these column names.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("no update") << int(AlertKind::noUpdates) << int(QMessageBox::Information);
        QTest::newRow("quit") << int(AlertKind::playersConnected) << int(QMessageBox::Warning);
        QTest::newRow("save") << int(AlertKind::configurationChanged) << int(QMessageBox::Question);
        QTest::newRow("damaged") << int(AlertKind::damagedFile) << int(QMessageBox::Critical);
    }
    void alertsUseTheIconThatFits() {
        QFETCH(int, kind);
        QFETCH(int, icon);
        const AlertDescription* row = describedAlert(AlertKind(kind));
        QVERIFY(row);
        // No row expects NoIcon, so if no box appears the comparison below fails. The answer
        // itself doesn't matter here and is dropped.
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        answerWhen(
            requestFor(*row), [](QMessageBox* box) { box->close(); }, &shown);
        QCOMPARE(int(shown), icon);
    }

    void anAlertMissingFromTheTableStillEscapesToCancel() {
        // With no row to name a harmless answer, Escape has to find "Cancel" by its title. It
        // stands last on purpose: index 2 gives "Cancel", while falling back to the first button,
        // index 0, would give "Delete".
        const AlertRequest request{"Something new", "", {"Delete", "Online help", "Cancel"}};
        QVERIFY(!describedAlert(request));
        QCOMPARE(
            answerWhen(request, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }),
            QStringLiteral("Cancel"));
    }
};

QTEST_MAIN(AlertsTest)
#include "AlertsTest.moc"
