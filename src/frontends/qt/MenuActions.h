// The menu commands, created once and shared by the menu bars of both windows (the main
// window, and with it its menu bar, is hidden while a server runs).
#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace corvane::ui {

class MenuActions : public QObject {
  public:
    explicit MenuActions(QObject* parent);
    ~MenuActions() override;

    // Fills a window's menu bar with the shared actions. Answers the bar's Console menu, to
    // which a window may add its own console commands.
    QMenu* populate(QMenuBar* bar) const;

    // Runs before any menu command or its shortcut does: the front end ends the entry in
    // the focused settings field there.
    std::function<void()> beforeCommand;
    // Makes action run beforeCommand first; the shared actions already do. Call it before
    // connecting the action's own slot.
    void guard(QAction* action) const;

    QAction* fileNew;
    QAction* fileOpen;
    QMenu* recentMenu;  // its menu action is fileRecentMenuItem
    QAction* fileSave;
    QAction* fileSaveAs;
    QAction* launch;
    QAction* stop;
    QAction* restart;
    QAction* cancelRestart;
    QAction* attach;
    QAction* detach;
    QAction* reconnect;
    QAction* talk;
    QAction* kick;
    QAction* ban;
    QAction* changeMap;
    QAction* openLogFolder;
    QAction* prefs;
    QAction* checkUpdate;
    QAction* helpIndex;
    QAction* website;
    QAction* donate;
    QAction* about;
    QAction* quit;
};

}  // namespace corvane::ui
