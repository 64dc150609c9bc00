// The recovery copy a signal left, at the next start of the real desktop: the question as
// a real modal box, the Open panel's filter for copies, and Open Recent's entry of a copy.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "DesktopFixture.h"
#include "FakePlatform.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "app/AppShell.h"
#include "common/BuildConfig.h"
#include "document/DocumentFile.h"

using namespace corvane;

namespace {

// Reads the name back from disk, so a save is proved by the file and not by what the window shows.
// The two texts in parentheses tell an unreadable file from a missing key when a comparison fails.
std::string serverNameIn(const std::string& path) {
    const auto contents = readDocumentFile(path);
    if (!contents) return "(unreadable)";
    const auto name = contents->strings.find("serverName");
    return name == contents->strings.end() ? "(none)" : name->second;
}

}  // namespace

// Each test finds a copy already on disk, because init makes one before it shows the desktop. The
// test then calls start, and the question is answered either in the real box or by
// platform.alertResponder.
class RecoveryQuestionTest : public QObject, test::DesktopFixture<VirtualClock> {
    Q_OBJECT

  private:
    // Held by pointer so that init can make both anew for each test, and cleanup can drop them at
    // a chosen moment, after the desktop has ended.
    std::unique_ptr<test::TempDir> dir;
    std::unique_ptr<test::ScopedEnv> state;
    std::string document, copy;
    QStringList otherBoxes;  // any box but the question: a fault of the test's start

    // What a run ended by a signal leaves: the document, and the changed server name in
    // the copy beside it, an hour newer.
    void leaveACopy() {
        document = dir->file("Weekend.corvanebrk");
        DocumentContents contents;
        contents.strings = {{std::string(versionKey), build::versionString},
                            {"serverName", "Weekend"}};
        QVERIFY(bool(writeDocumentFile(document, contents)));
        // The earlier run has a platform and a clock of its own but works on the fixture's
        // preferences. All three objects are locals, so that run is gone before init shows the
        // desktop.
        test::FakePlatform previousPlatform;
        VirtualClock previousClock;
        CorvaneApp previous(previousPlatform, previousClock, preferences, processes);
        // The load comes first: it makes this document the current one, so the edit that follows
        // is an unsaved change of it and the copy lands beside it.
        previous.docController().documents().loadServerConfig(document);
        previous.controls().setText(outlet::serverName, "Changed");
        // With no copy kept, value_or gives an empty path, which the comparison below reports as a
        // plain mismatch.
        copy = previous.docController().documents().keepUnsavedChanges().value_or("");
        QCOMPARE(copy, document + ".recovered");
        // The entries are the access and the modification time, in that order. Moving the document
        // back 3600 seconds leaves no doubt which file is newer, though both were written moments
        // apart.
        const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0},
                                            {::time(nullptr) - 3600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, document.c_str(), hourAgo, 0), 0);
    }

    // The next start; act is told each box shown (the question is a real one).
    void start(const std::function<void(QMessageBox*)>& act) {
        // Polling finds the box whether it opens inside the launch call or from a later event. As
        // a child of the main window, the timer is deleted with it.
        auto* timer = new QTimer(&frontEnd->mainWindow());
        // act is copied into the slot, because the timer goes on firing after start has returned.
        connect(timer, &QTimer::timeout, timer, [this, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Another modal box would hold up the start, so it is dismissed with Escape and its
            // text kept for the failure message.
            if (box->text() != QStringLiteral("Restore unsaved changes?")) {
                otherBoxes << box->text();
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            act(box);
        });
        timer->start(10);
        StartUpOptions options;
        options.runUpdateCheck = false;
        options.gameFolder = dir->file("game");
        frontEnd->shell().applicationDidFinishLaunching(options);
    }

    DocumentCommands& docs() { return app->docController().documents(); }
    QString serverNameField() { return mainWidget<QLineEdit>(outlet::serverName)->text(); }

  private slots:
    // The order matters: XDG_STATE_HOME points into the temporary folder before any program object
    // of this test is made, and the recent list is emptied before the earlier run can add to it.
    void init() {
        dir = std::make_unique<test::TempDir>();
        state = std::make_unique<test::ScopedEnv>("XDG_STATE_HOME", dir->file("state"));
        const std::string game = dir->file("game");
        std::filesystem::create_directories(game + "/main");
        test::writeFile(game + "/mohaab_server", "#!/bin/sh\n");
        ::chmod((game + "/mohaab_server").c_str(), 0755);
        otherBoxes.clear();
        // The responders set by other tests capture local variables by reference, so none may stay
        // on the platform once its test is over.
        platform.alertResponder = {};
        platform.openPanelResponder = {};
        preferences.set("recentDocuments", "");
        leaveACopy();
        showDesktop();
    }

    void cleanup() {
        // Clearing the focus ends an edit still open in a field, and the events it causes are
        // handled while the desktop exists.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        frontEnd->mainWindow().hide();
        QCoreApplication::processEvents();
        endDesktop();
        state.reset();
        dir.reset();
    }

    void escapeAndTheCloseButtonAreLater_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Escape") << false;
        QTest::newRow("close button") << true;
    }
    void escapeAndTheCloseButtonAreLater() {
        QFETCH(bool, close);
        QString text, informative;
        QStringList buttons;
        QString defaultButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool answered = false;
        // The callback only collects. A failed QCOMPARE in here would return from the lambda alone
        // and leave the box open, so the comparisons wait until it has been answered.
        start([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            // The buttons' texts as read, without their mnemonics' marks.
            for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
            defaultButton =
                box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
            icon = box->icon();
            if (close) {
                box->close();
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCoreApplication::processEvents();
        QVERIFY2(otherBoxes.isEmpty(), qPrintable(otherBoxes.join("; ")));
        QCOMPARE(text, QStringLiteral("Restore unsaved changes?"));
        QVERIFY2(
            informative.startsWith(QStringLiteral("Unsaved changes of Weekend.corvanebrk from ")),
            qPrintable(informative));
        QVERIFY2(informative.endsWith(QStringLiteral(" were kept when Corvane was stopped.")),
                 qPrintable(informative));
        // Dialog button order depends on the platform's style, so the names are compared sorted.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Discard", "Later", "Restore"}));
        QCOMPARE(defaultButton, QStringLiteral("Restore"));
        QCOMPARE(int(icon), int(QMessageBox::Question));

        // Later: the copy stays, nothing is opened.
        QVERIFY(std::filesystem::exists(copy));
        QCOMPARE(docs().currentFileName(), std::string());
        // The field shows neither "Weekend" nor "Changed", so neither the document nor the copy
        // was loaded.
        QCOMPARE(serverNameField(), QStringLiteral("Mac OSX power server"));
        QVERIFY(!frontEnd->mainWindow().isWindowModified());
    }

    void returnRestoresIntoTheDocumentMarkedModified() {
        bool answered = false;
        start([&](QMessageBox* box) {
            QTest::keyClick(box, Qt::Key_Return);
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QTRY_COMPARE(serverNameField(), QStringLiteral("Changed"));
        QVERIFY2(otherBoxes.isEmpty(), qPrintable(otherBoxes.join("; ")));
        QCOMPARE(docs().currentFileName(), document);
        // The window shows the copy's content under the document's name, while the file on disk
        // still says "Weekend"; hence the modified mark until the save below.
        QVERIFY(frontEnd->mainWindow().isWindowModified());
        QCOMPARE(frontEnd->mainWindow().windowFilePath(), QString::fromStdString(document));

        frontEnd->menus().fileSave->trigger();
        QCOMPARE(serverNameIn(document), std::string("Changed"));
        QVERIFY(!std::filesystem::exists(copy));
    }

    void theOpenPanelHasAFilterForRecoveryCopies() {
        bool asked = false;
        // This responder takes the place of the real box, which is why start gets a callback that
        // does nothing.
        platform.alertResponder = [&asked](const AlertRequest& a) {
            asked = a.kind == AlertKind::recoveryCopyFound;
            return 2;  // Later
        };
        start([](QMessageBox*) {});
        QTRY_VERIFY(asked);
        QStringList filters;
        bool chosen = false;
        // Queued before the action is triggered, because the modal dialog may keep trigger() from
        // returning; the lambda then runs in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            filters = dialog->nameFilters();
            // Weekend.corvanebrk.recovered does not match *.corvanebrk, so the filter for
            // configurations alone would not show it.
            dialog->selectNameFilter(QStringLiteral("Recovery copies (*.corvanebrk.recovered)"));
            dialog->selectFile(QString::fromStdString(copy));
            // QFileDialog::accept is protected, but the same virtual function is public in
            // QDialog. The call through the base still reaches the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
            chosen = true;
        });
        frontEnd->menus().fileOpen->trigger();
        QTRY_VERIFY(chosen);
        QVERIFY2(filters.contains(QStringLiteral("Recovery copies (*.corvanebrk.recovered)")),
                 qPrintable(filters.join("; ")));
        QVERIFY(filters.contains(QStringLiteral("Corvane server configurations (*.corvanebrk)")));
        QTRY_COMPARE(serverNameField(), QStringLiteral("Changed"));
        QCOMPARE(docs().currentFileName(), document);
        QVERIFY(frontEnd->mainWindow().isWindowModified());
    }

    void openRecentsEntryOfACopyRestoresIt() {
        bool asked = false;
        platform.alertResponder = [&asked](const AlertRequest& a) {
            asked = a.kind == AlertKind::recoveryCopyFound;
            return 2;  // Later
        };
        start([](QMessageBox*) {});
        QTRY_VERIFY(asked);
        QMenu* recent = frontEnd->menus().recentMenu;
        // Emitting the signal by hand brings the entries up to date without popping the menu up.
        // It is repeated after the restore, when the document has taken the copy's place at the
        // top.
        emit recent->aboutToShow();
        QAction* entry = recent->actions().first();
        QCOMPARE(entry->data().toString(), QString::fromStdString(copy));
        entry->trigger();
        QTRY_COMPARE(serverNameField(), QStringLiteral("Changed"));
        QCOMPARE(docs().currentFileName(), document);
        QCOMPARE(frontEnd->mainWindow().windowFilePath(), QString::fromStdString(document));
        emit recent->aboutToShow();
        QCOMPARE(recent->actions().first()->data().toString(), QString::fromStdString(document));

        frontEnd->menus().fileSave->trigger();
        QCOMPARE(serverNameIn(document), std::string("Changed"));
        QVERIFY(!std::filesystem::exists(copy));
    }
};

QTEST_MAIN(RecoveryQuestionTest)
#include "RecoveryQuestionTest.moc"
