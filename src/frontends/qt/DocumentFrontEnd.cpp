#include "frontends/qt/DocumentFrontEnd.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSessionManager>
#include <QUrl>
#include <set>
#include <string>

#include "frontends/qt/MainWindow.h"
#include "frontends/qt/MenuActions.h"
#include "settings/SettingsTable.h"

namespace corvane::ui {

namespace {

QString qs(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

// The first local file among dropped URLs.
QString droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

DocumentFrontEnd::DocumentFrontEnd(CorvaneApp& app, MainWindow& window, MenuActions& menus)
    : QObject(&window), app_(app), window_(window), menus_(menus) {
    wireMenu();
    wireUneditedControls();
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    // The model outlives this object; a listener cannot be removed, so it checks. The
    // marker follows every setting the comparison reads.
    std::set<std::string, std::less<>> compared;
    for (const auto& s : settingsTable()) {
        compared.emplace(s.outlet);
        if (!s.slider.empty()) compared.emplace(s.slider);
    }
    app_.controls().addListener(
        [self = QPointer<DocumentFrontEnd>(this), compared](Outlet o, Aspect a) {
            if (!self) return;
            if ((o == outlet::mainWindow && a == Aspect::title) || o == outlet::serverEdited ||
                o == outlet::representedFile || compared.count(o)) {
                self->showTitle();
            }
        });
    // And the administrator's own typing, which the model does not publish back.
    for (const auto& s : settingsTable()) {
        const QString name = qs(s.outlet);
        if (auto* field = window_.findChild<QLineEdit*>(name)) {
            connect(field, &QLineEdit::textEdited, this, [this] { showTitle(); });
        } else if (auto* text = window_.findChild<QPlainTextEdit*>(name)) {
            connect(text, &QPlainTextEdit::textChanged, this, [this] { showTitle(); });
        }
    }
    // A log-out never waits on a question: the changes are kept in a recovery copy now,
    // since the session may end the program without another word.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager&) { app_.docController().documents().keepUnsavedChanges(); },
        Qt::DirectConnection);
    exitProgram = [] { QCoreApplication::exit(0); };
    showTitle();
}

void DocumentFrontEnd::wireMenu() {
    DocumentCommands& docs = app_.docController().documents();
    connect(menus_.fileNew, &QAction::triggered, this, [&docs] { docs.newFile(); });
    connect(menus_.fileOpen, &QAction::triggered, this, [&docs] { docs.loadFile(); });
    connect(menus_.fileSave, &QAction::triggered, this, [&docs] { docs.saveFile(); });
    connect(menus_.fileSaveAs, &QAction::triggered, this, [&docs] { docs.saveAsFile(); });
    connect(menus_.recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    connect(menus_.quit, &QAction::triggered, this, [this] {
        // Closing the window asks the save prompt; only a window that closed ends the program.
        // (QApplication::quit() would stand for the session's request to end.)
        if (window_.close()) exitProgram();
    });
    fillRecentMenu();
}

void DocumentFrontEnd::fillRecentMenu() {
    QMenu* menu = menus_.recentMenu;
    menu->clear();
    DocumentCommands& docs = app_.docController().documents();
    const auto paths = docs.recentDocuments().list();
    for (const auto& path : paths) {
        const QString file = QString::fromStdString(path);
        // A name's own ampersand is shown, not taken for a mnemonic.
        QAction* entry = menu->addAction(
            QFileInfo(file).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
        menus_.guard(entry);
        entry->setToolTip(file);
        entry->setData(file);
        entry->setEnabled(QFileInfo(file).isFile());
        connect(entry, &QAction::triggered, this, [&docs, path] { docs.loadServerConfig(path); });
    }
    if (!paths.empty()) menu->addSeparator();
    QAction* clear = menu->addAction(tr("&Clear Menu"));
    menus_.guard(clear);
    clear->setEnabled(!paths.empty());
    connect(clear, &QAction::triggered, this, [&docs] { docs.recentDocuments().clear(); });
}

// Check boxes and the bots field are not in the snapshot: a change must mark the document
// itself. Only the administrator's own edits send these signals.
void DocumentFrontEnd::wireUneditedControls() {
    DocController& doc = app_.docController();
    for (const auto& s : settingsTable()) {
        if (s.kind == SettingKind::flag) {
            if (auto* box = window_.findChild<QCheckBox*>(qs(s.outlet))) {
                connect(box, &QCheckBox::clicked, this, [&doc] { doc.documentEdited(); });
            }
        } else if (s.kind == SettingKind::number && !s.tracked) {
            if (auto* field = window_.findChild<QLineEdit*>(qs(s.outlet))) {
                connect(field, &QLineEdit::textEdited, this, [&doc] { doc.documentEdited(); });
            }
        }
    }
}

void DocumentFrontEnd::showTitle() {
    const Controls& controls = app_.controls();
    // "[*]" is where Qt shows the modified marker.
    window_.setWindowTitle(QString::fromStdString(controls.title(outlet::mainWindow)) +
                           QStringLiteral("[*]"));
    window_.setWindowFilePath(QString::fromStdString(controls.text(outlet::representedFile)));
    // Without side effects: the comparison that the save prompt makes would mark the
    // document edited for good.
    window_.setWindowModified(app_.docController().documents().documentDiffers());
}

void DocumentFrontEnd::endWithoutAsking() {
    ending_ = true;
    app_.docController().documents().keepUnsavedChanges();
    exitProgram();
}

bool DocumentFrontEnd::mayEnd() {
    return app_.docController().documents().checkForChangedDocument();
}

bool DocumentFrontEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
        case QEvent::Close:
            // The close button is a command too: the typed entry counts.
            if (!ending_ && menus_.beforeCommand) menus_.beforeCommand();
            if (!ending_ && !mayEnd()) {
                event->ignore();
                return true;
            }
            return false;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (droppedFile(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = droppedFile(drop->mimeData());
            if (file.isEmpty()) return false;
            drop->acceptProposedAction();
            app_.docController().documents().applicationOpenFile(
                QFileInfo(file).absoluteFilePath().toStdString());
            return true;
        }
        default:
            return false;
    }
}

}  // namespace corvane::ui
