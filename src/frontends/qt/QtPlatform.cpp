/*
 * Turns the program's requests into Qt dialogs, processes and window calls. An alert is built by
 * fillAlertBox and answered by runAlert as an index into the request's buttons; openUrl uses the
 * same path to report a failure, often long after it has returned, and so checks alive_ first. An
 * event filter marks windows as they are shown, and saveWindowFrame relies on that mark.
 * bringToFront and postToMain queue their work on the application object, so it runs from the
 * event loop and in the order posted.
 */
#include "frontends/qt/QtPlatform.h"

#include <syslog.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "common/Alerts.h"
#include "document/RecoveryCopy.h"
#include "frontends/qt/LauncherCount.h"
#include "frontends/qt/Mnemonics.h"

namespace corvane::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The first top-level widget with this object name, or null; the callers handle null, as a window
// may not exist yet.
QWidget* topLevelNamed(Outlet name) {
    const QString wanted = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == wanted) return w;
    }
    return nullptr;
}

// The mark is kept on the widget itself, so it goes when the widget does and no list has to be
// maintained.
constexpr const char* shownProperty = "corvaneWasShown";

class ShownWatcher : public QObject {
  public:
    // Installed on the application, it sees the events of every object in the main thread, so the
    // cheap type test comes first. It returns false to let each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            watched->setProperty(shownProperty, true);
        }
        return false;
    }
};

// Compares whatever setApplicationIcon draws or sends. A field missing here would let a change in
// it alone go unnoticed.
bool sameIcon(const BadgedIcon& a, const BadgedIcon& b) {
    return a.iconResource == b.iconResource && a.badgeResource == b.badgeResource &&
           a.badgeX == b.badgeX && a.badgeY == b.badgeY && a.badgeWidth == b.badgeWidth &&
           a.badgeHeight == b.badgeHeight && a.count == b.count;
}

// Waits a while for the browser opener to fail; a browser that stays open is no failure.
constexpr int openerWatchMilliseconds = 20000;

}  // namespace

QtPlatform::QtPlatform(PreferenceStore& preferences)
    : preferences_(preferences), shownWatcher_(std::make_unique<ShownWatcher>()) {
    // openlog may keep the pointer to the name instead of copying it, so it has to outlive the
    // platform, as a literal does.
    openlog("corvane", LOG_PID, LOG_USER);
    if (qApp) {
        qApp->installEventFilter(shownWatcher_.get());
        // Windows shown before the filter was installed sent their Show event unseen, so they are
        // marked here.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) w->setProperty(shownProperty, true);
        }
    }
}

// Processes still watched are children of shownWatcher_, which is destroyed after this body.
// Ending a running one can still emit finished, and the handler then finds *alive_ false and does
// not touch the platform.
QtPlatform::~QtPlatform() {
    *alive_ = false;  // an opener still watched reports to nobody
}

void QtPlatform::beep() {
    QApplication::beep();
}

std::vector<QAbstractButton*> QtPlatform::fillAlertBox(QMessageBox& box,
                                                       const AlertRequest& alert) {
    box.setWindowTitle(qs(alert.title));
    // Alerts quote player names, document values and server output: never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(qs(alert.title));
    box.setInformativeText(qs(alert.message));
    // Qt creates this label when the informative text is set, so the search has to follow that
    // call; without the label there is nothing to format.
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        info->setTextFormat(Qt::PlainText);
    }
    // A path or an address in an alert can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    switch (alertIcon(alert)) {
        case AlertIcon::information:
            box.setIcon(QMessageBox::Information);
            break;
        case AlertIcon::question:
            box.setIcon(QMessageBox::Question);
            break;
        case AlertIcon::warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case AlertIcon::critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    // Escape and the close button give the harmless answer, whatever its position.
    const int harmless = harmlessAnswer(alert);
    std::vector<QAbstractButton*> buttons;
    // Each answer has its own Alt key.
    QList<QString> shown;
    for (const std::string& title : alert.buttons) {
        // Ampersands of the title are doubled before the mnemonics are chosen: "Save & quit"
        // becomes "Save && quit" and shows as written. Done afterwards, it would double the
        // mnemonic's own ampersand too.
        shown.append(qs(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    shown = withMnemonics(shown);
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // The roles are chosen by the plain title, because shown[i] may already read "&Discard"
        // and would match nothing.
        const QString title = qs(alert.buttons[i]);
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        // The order of the tests matters: a "No" that is the harmless answer gets RejectRole, not
        // DestructiveRole, and the first button gets AcceptRole only when no earlier test took it.
        if (static_cast<int>(i) == harmless) {
            role = QMessageBox::RejectRole;
        } else if (title == QStringLiteral("Online help")) {
            role = QMessageBox::HelpRole;
        } else if (title == QStringLiteral("No") || title == QStringLiteral("Discard")) {
            role = QMessageBox::DestructiveRole;
        } else if (i == 0) {
            role = QMessageBox::AcceptRole;
        }
        QPushButton* b = box.addButton(shown[static_cast<qsizetype>(i)], role);
        if (i == 0) box.setDefaultButton(b);
        // The box arranges its buttons by role, so their place on screen can differ from the
        // request; this list keeps the request's order for runAlert.
        buttons.push_back(b);
    }
    // An index outside the buttons leaves the box without an escape button chosen here.
    if (harmless >= 0 && harmless < static_cast<int>(buttons.size())) {
        box.setEscapeButton(buttons[static_cast<std::size_t>(harmless)]);
    }
    return buttons;
}

int QtPlatform::runAlert(const AlertRequest& alert) {
    QMessageBox box(QApplication::activeWindow());
    const std::vector<QAbstractButton*> buttons = fillAlertBox(box, alert);
    box.exec();
    // For buttons added with a role, exec's result is no index, so the clicked button is looked up
    // by its pointer. The box owns the buttons, and it lives until this function returns.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    // Ended without a button (the program is quitting): as Escape.
    return harmlessAnswer(alert);
}

std::optional<std::string> QtPlatform::runOpenPanel(const OpenPanelRequest& request) {
    QString chosen;
    if (request.foldersOnly) {
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(),
                                                   qs(request.startFolder));
    } else {
        // A fileType of "corvanebrk" gives the pattern *.corvanebrk; an empty one gives no filter,
        // so all files are offered.
        QString filter =
            request.fileType.empty()
                ? QString()
                : QStringLiteral("Corvane server configurations (*.%1)").arg(qs(request.fileType));
        if (!request.fileType.empty() && request.recoveryCopies) {
            // Two semicolons separate filters in Qt. The recovery extension follows the file type
            // directly, so it has to bring its own dot if it needs one.
            filter += QStringLiteral(";;Recovery copies (*.%1%2)")
                          .arg(qs(request.fileType), qs(std::string(recoveryExtension)));
        }
        chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                              qs(request.startFolder), filter);
    }
    // Qt answers a cancelled dialog with an empty name.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

std::optional<std::string> QtPlatform::runSavePanel(const SavePanelRequest& request) {
    const QString start = request.startFolder.empty()
                              ? qs(request.proposedName)
                              : QDir(qs(request.startFolder)).filePath(qs(request.proposedName));
    const bool document = request.fileType == "corvanebrk";
    const QString filter = document ? QStringLiteral("Corvane server configurations (*.corvanebrk)")
                           : request.fileType == "txt"
                               ? QStringLiteral("Text files (*.txt);;All files (*)")
                               : QString();
    // A dialog object instead of Qt's static save function, because the default suffix can only be
    // set on an object.
    QFileDialog dialog(QApplication::activeWindow(), qs(request.title), start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds a document's extension itself, so it asks before replacing the file
    // that the name with the extension names.
    if (document) dialog.setDefaultSuffix(QStringLiteral("corvanebrk"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

void QtPlatform::openUrl(const std::string& url) {
    // Runs after openUrl has returned in the watched case, so it holds copies of the address and
    // of the alive_ pointer. this may be used only after the check of *alive.
    const auto failed = [this, url, alive = alive_] {
        if (!*alive) return;
        if (url.starts_with("file://")) {
            // A folder: what the administrator can use is its path, not its address.
            const QString path = QUrl::fromEncoded(QByteArray::fromStdString(url)).toLocalFile();
            runAlert({AlertKind::folderNotOpened,
                      "No file manager could be started for this folder. It is here:\n" +
                          path.toStdString()});
            return;
        }
        runAlert({AlertKind::pageNotOpened,
                  "No web browser could be started for this address. You can copy it from "
                  "here:\n" +
                      url});
    };
    // xdg-open, as Qt would run it, but watched: it fails when no browser is set.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl(qs(url)))) failed();
        return;
    }
    // As a child of shownWatcher_ the process object cannot outlive the platform.
    auto* process = new QProcess(shownWatcher_.get());
    process->setProgram(opener);
    process->setArguments({qs(url)});
    // Nobody reads the opener's output here, and without the null device it would collect in the
    // QProcess's buffers.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by the three handlers below: the first failure clears it, so one opener raises at
    // most one alert, and the timer clears it to end the watch.
    auto watching = std::make_shared<bool>(true);
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, watching](int code, QProcess::ExitStatus status) {
                         // Deleted later, not at once, because this runs inside a signal of the
                         // same object.
                         process->deleteLater();
                         if (*watching && (status != QProcess::NormalExit || code != 0)) {
                             *watching = false;
                             failed();
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed, watching](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so that case is
                         // handled here; a crash also arrives at finished and is reported there.
                         if (error != QProcess::FailedToStart || !*watching) return;
                         *watching = false;
                         process->deleteLater();
                         failed();
                     });
    // With process as its context the timer is dropped if the process object goes first. An opener
    // that exits with 1 after 30 seconds is not reported.
    QTimer::singleShot(openerWatchMilliseconds, process, [watching] { *watching = false; });
    // Started last, since a failed start may be signalled during this call and the handlers have
    // to be in place.
    process->start();
}

void QtPlatform::systemLog(const std::string& line) {
    // The line is passed as an argument, not as the format, so a "%" in it is logged as it stands.
    syslog(LOG_NOTICE, "%s", line.c_str());
}

std::string QtPlatform::resourceFolder() {
    const QString here = QCoreApplication::applicationDirPath();
    // The first candidate that is a folder wins. For a program in /usr/bin without a resources
    // folder beside it, the second gives /usr/bin/../share/corvane, returned as
    // /usr/share/corvane.
    for (const QString& candidate :
         {here + "/resources", here + "/../share/corvane", here + "/../../resources"}) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).canonicalPath().toStdString();
    }
    // This path need not exist; images looked for in it then load as null, which
    // setApplicationIcon allows for.
    return (here + "/resources").toStdString();
}

void QtPlatform::setApplicationIcon(const BadgedIcon& icon) {
    // Every status poll asks for the icon of its count: redrawing it, resetting every
    // window's icon and signalling the launcher when nothing changed only wakes the desktop.
    if (shownIcon_ && sameIcon(*shownIcon_, icon)) return;
    shownIcon_ = icon;
    QImage canvas(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show wherever neither image covers them.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QString folder = qs(resourceFolder());
    QImage base(folder + "/" + qs(icon.iconResource));
    if (!base.isNull()) {
        // Source copies the base's pixels with their transparency; the badge below is blended over
        // them with SourceOver.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(0, 0, 128, 128), base);
    }
    if (!icon.badgeResource.empty()) {
        QImage badge(folder + "/" + qs(icon.badgeResource));
        if (!badge.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The rectangle is given with its origin at the lower left.
            const int top = 128 - icon.badgeY - icon.badgeHeight;
            painter.drawImage(QRect(icon.badgeX, top, icon.badgeWidth, icon.badgeHeight), badge);
        }
    }
    // The painter has to let go of the canvas before it is turned into a pixmap.
    painter.end();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(canvas)));
    sendLauncherCount(icon.count);
}

void QtPlatform::bringToFront(Outlet window) {
    // After the model's changes already on their way (a dialog's texts), so the window is
    // laid out for what it shows before it appears.
    QMetaObject::invokeMethod(
        qApp,
        [window] {
            // Looked up when the queued call runs, not when it was posted, so a window made or
            // destroyed in between is handled.
            QWidget* w = topLevelNamed(window);
            if (!w) return;
            // Only dialogs are fitted to their contents; other windows keep the size they have.
            // The layout is activated first so that adjustSize measures the current texts.
            if (qobject_cast<QDialog*>(w)) {
                if (QLayout* layout = w->layout()) layout->activate();
                w->adjustSize();  // wrapped labels get the height their width needs
            }
            w->show();
            w->raise();
            w->activateWindow();
        },
        Qt::QueuedConnection);
}

void QtPlatform::saveWindowFrame(Outlet window, const std::string& name) {
    // A window never shown has no frame of its own yet; the stored one stays.
    if (QWidget* w = topLevelNamed(window); w && w->property(shownProperty).toBool()) {
        // The geometry is binary and the store takes text, hence Base64; restoreWindowFrame
        // reverses it.
        preferences_.set(name, w->saveGeometry().toBase64().toStdString());
    }
}

void QtPlatform::restoreWindowFrame(Outlet window, const std::string& name) {
    QWidget* w = topLevelNamed(window);
    const auto stored = preferences_.get(name);
    // Without a window or a stored frame nothing changes, and restoreGeometry itself rejects data
    // it cannot read.
    if (w && stored) w->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*stored)));
}

void QtPlatform::postToMain(std::function<void()> fn) {
    // Queued even when called from the main thread, so fn never runs inside the caller.
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

}  // namespace corvane::ui
