#include "frontends/qt/QtPlatform.h"

#include <syslog.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "frontends/qt/LauncherCount.h"

namespace corvane::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QWidget* topLevelNamed(Outlet name) {
    const QString wanted = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == wanted) return w;
    }
    return nullptr;
}

}  // namespace

QtPlatform::QtPlatform(PreferenceStore& preferences) : preferences_(preferences) {
    openlog("corvane", LOG_PID, LOG_USER);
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
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        info->setTextFormat(Qt::PlainText);
    }
    box.setIcon(QMessageBox::Warning);
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole
                                 : (i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        QPushButton* b = box.addButton(qs(alert.buttons[i]), role);
        if (i == 0) box.setDefaultButton(b);
        buttons.push_back(b);
    }
    return buttons;
}

int QtPlatform::runAlert(const AlertRequest& alert) {
    if (alertResponder) return alertResponder(alert);
    QMessageBox box(QApplication::activeWindow());
    const std::vector<QAbstractButton*> buttons = fillAlertBox(box, alert);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    // Closed with Escape or the window button: the alternate (cancel-like) answer.
    return buttons.size() > 1 ? 1 : 0;
}

std::optional<std::string> QtPlatform::runOpenPanel(const OpenPanelRequest& request) {
    if (openPanelResponder) return openPanelResponder(request);
    QString chosen;
    if (request.foldersOnly) {
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(),
                                                   qs(request.startFolder));
    } else {
        const QString filter =
            request.fileType.empty()
                ? QString()
                : QStringLiteral("Corvane server configurations (*.%1)").arg(qs(request.fileType));
        chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                              qs(request.startFolder), filter);
    }
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

std::optional<std::string> QtPlatform::runSavePanel(const SavePanelRequest& request) {
    if (savePanelResponder) return savePanelResponder(request);
    const QString start = request.startFolder.empty()
                              ? qs(request.proposedName)
                              : QDir(qs(request.startFolder)).filePath(qs(request.proposedName));
    QFileDialog dialog(QApplication::activeWindow(), QString(), start,
                       QStringLiteral("Corvane server configurations (*.corvanebrk)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the extension itself, so it asks before replacing the file that
    // the name with the extension names.
    dialog.setDefaultSuffix(QStringLiteral("corvanebrk"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

void QtPlatform::openUrl(const std::string& url) {
    if (urlResponder) {
        urlResponder(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(qs(url)));
}

void QtPlatform::systemLog(const std::string& line) {
    syslog(LOG_NOTICE, "%s", line.c_str());
}

std::string QtPlatform::resourceFolder() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {here + "/resources", here + "/../share/corvane", here + "/../../resources"}) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).canonicalPath().toStdString();
    }
    return (here + "/resources").toStdString();
}

void QtPlatform::setApplicationIcon(const BadgedIcon& icon) {
    QImage canvas(128, 128, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QString folder = qs(resourceFolder());
    QImage base(folder + "/" + qs(icon.iconResource));
    if (!base.isNull()) {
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
    painter.end();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(canvas)));
    sendLauncherCount(icon.count);
}

void QtPlatform::bringToFront(Outlet window) {
    if (QWidget* w = topLevelNamed(window)) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void QtPlatform::saveWindowFrame(Outlet window, const std::string& name) {
    if (QWidget* w = topLevelNamed(window)) {
        preferences_.set(name, w->saveGeometry().toBase64().toStdString());
    }
}

void QtPlatform::restoreWindowFrame(Outlet window, const std::string& name) {
    QWidget* w = topLevelNamed(window);
    const auto stored = preferences_.get(name);
    if (w && stored) w->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*stored)));
}

void QtPlatform::postToMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

}  // namespace corvane::ui
