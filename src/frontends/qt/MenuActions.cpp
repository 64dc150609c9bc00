/*
 * Creates each menu command once, as a child of MenuActions, and hangs the same actions into every
 * menu bar given to populate. A change to an action, such as disabling it, therefore shows in all
 * those bars at once. Each command first runs beforeCommand through the connection that guard
 * makes, which works only while guard's connection is the action's first.
 */
#include "frontends/qt/MenuActions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace corvane::ui {

namespace {
QAction* make(QObject* parent, const char* name, const QString& text,
              const QKeySequence& shortcut = {}) {
    auto* a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    // Some standard keys have no binding on some platforms and arrive here empty; the constructor
    // checks three of them afterwards and supplies a fallback.
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}
}  // namespace

MenuActions::MenuActions(QObject* parent) : QObject(parent) {
    fileNew = make(this, "fileNewMenuItem", tr("&New"), QKeySequence::New);
    fileOpen = make(this, "fileOpenMenuItem", tr("&Open…"), QKeySequence::Open);
    recentMenu = new QMenu(tr("Open &Recent"));
    recentMenu->menuAction()->setObjectName(QStringLiteral("fileRecentMenuItem"));
    // The action would otherwise belong to the menu. As a child of this object it is found by the
    // guarding loop below and deleted along with the other actions.
    recentMenu->menuAction()->setParent(this);
    fileSave = make(this, "saveMenuItem", tr("&Save"), QKeySequence::Save);
    fileSaveAs = make(this, "saveAsMenuItem", tr("Save &As…"), QKeySequence::SaveAs);
    launch = make(this, "launchMenuItem", tr("&Launch Server"), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The marked letters are distinct within a menu: Stop uses O here because S would be less
    // telling beside L, R, C, A, D, N, T, K, B and M, none of which may be used twice.
    stop = make(this, "stopMenuItem", tr("St&op Server"));
    restart = make(this, "restartMenuItem", tr("&Restart Server"));
    cancelRestart = make(this, "cancelRestartMenuItem", tr("&Cancel Restart"));
    attach = make(this, "attachMenuItem", tr("&Attach to a Running Server…"));
    detach = make(this, "detachMenuItem", tr("&Detach"));
    reconnect = make(this, "reconnectMenuItem", tr("Reco&nnect"));
    talk = make(this, "talkMenuItem", tr("&Talk to Players"), QKeySequence(Qt::CTRL | Qt::Key_T));
    kick = make(this, "kickMenuItem", tr("&Kick Player"));
    ban = make(this, "banMenuItem", tr("&Ban Player"));
    changeMap = make(this, "mapMenuItem", tr("Change &Map"));
    openLogFolder = make(this, "openLogFolderMenuItem", tr("Open &Log Folder"));  // no dialog
    prefs = make(this, "prefsMenuItem", tr("&Preferences…"), QKeySequence::Preferences);
    checkUpdate = make(this, "checkUpdateMenuItem", tr("Check for &Updates"));
    helpIndex = make(this, "helpIndexMenuItem", tr("Corvane &Help"), QKeySequence::HelpContents);
    website = make(this, "websiteMenuItem", tr("Corvane &Web Site"));
    donate = make(this, "donateMenuItem", tr("&Donate"));  // a web page, no dialog
    about = make(this, "aboutMenuItem", tr("&About Corvane…"));
    quit = make(this, "quitMenuItem", tr("&Quit"), QKeySequence::Quit);
    // Where the platform has no standard key for a command, the usual Linux one.
    if (prefs->shortcut().isEmpty()) prefs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    if (fileSaveAs->shortcut().isEmpty()) {
        fileSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    }
    if (quit->shortcut().isEmpty()) quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // First of all connections, so it runs before every slot of the command.
    for (QAction* action : findChildren<QAction*>()) guard(action);
}

void MenuActions::guard(QAction* action) const {
    connect(action, &QAction::triggered, this, [this] {
        // The function is looked up when the command is triggered, so it may be set or replaced
        // after the actions were guarded; while it is empty nothing extra happens.
        if (beforeCommand) beforeCommand();
    });
}

// The menu has no widget parent (it is shared by two menu bars), so it is ours to delete.
MenuActions::~MenuActions() {
    // Runs before the QObject base deletes the children, so the menu goes while its reparented
    // action still exists.
    delete recentMenu;
}

// The bar owns the menus made here, but the actions and the Open Recent menu stay with this
// object. The window constructors read the letters marked in these four titles to keep their own
// mnemonics off them.
QMenu* MenuActions::populate(QMenuBar* bar) const {
    QMenu* file = bar->addMenu(tr("&File"));
    file->addAction(fileNew);
    file->addAction(fileOpen);
    file->addMenu(recentMenu);
    file->addSeparator();
    file->addAction(fileSave);
    file->addAction(fileSaveAs);
    file->addSeparator();
    file->addAction(prefs);
    file->addSeparator();
    file->addAction(quit);
    QMenu* server = bar->addMenu(tr("&Server"));
    server->addAction(launch);
    server->addAction(stop);
    server->addAction(restart);
    server->addAction(cancelRestart);
    server->addSeparator();
    server->addAction(attach);
    server->addAction(detach);
    server->addAction(reconnect);
    server->addSeparator();
    server->addAction(talk);
    server->addAction(kick);
    server->addAction(ban);
    server->addAction(changeMap);
    QMenu* console = bar->addMenu(tr("&Console"));
    // ManagementWindow takes this menu's first action as the place to insert its own commands
    // before, so Open Log Folder has to stay first.
    console->addAction(openLogFolder);
    QMenu* help = bar->addMenu(tr("&Help"));
    help->addAction(helpIndex);
    help->addAction(website);
    help->addAction(donate);
    help->addSeparator();
    help->addAction(checkUpdate);
    help->addSeparator();
    help->addAction(about);
    return console;
}

}  // namespace corvane::ui
