// The desktop front end: the windows and menus over one CorvaneApp, and which control
// sends which action.
#pragma once

#include <memory>

#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "frontends/qt/AboutBox.h"
#include "frontends/qt/AlteredSettingMarks.h"
#include "frontends/qt/AttachDialog.h"
#include "frontends/qt/ConsoleFollower.h"
#include "frontends/qt/ControlBinder.h"
#include "frontends/qt/DocumentFrontEnd.h"
#include "frontends/qt/MainWindow.h"
#include "frontends/qt/ManagementWindow.h"
#include "frontends/qt/MenuActions.h"
#include "frontends/qt/PrefsPanel.h"

namespace corvane::ui {

class DesktopFrontEnd {
  public:
    explicit DesktopFrontEnd(CorvaneApp& app);
    ~DesktopFrontEnd();

    MainWindow& mainWindow() { return *mainWindow_; }
    ManagementWindow& managementWindow() { return *managementWindow_; }
    ControlBinder& binder() { return binder_; }
    MenuActions& menus() { return menus_; }
    AppShell& shell() { return shell_; }
    AboutBox& aboutBox() { return *aboutBox_; }
    AttachDialog& attachDialog() { return *attachDialog_; }
    ConsoleFollower& consoleFollower() { return *consoleFollower_; }
    DocumentFrontEnd& documents() { return *documents_; }
    // Ends the program without any question (a signal, the end of the session).
    void endWithoutAsking() { documents_->endWithoutAsking(); }

  private:
    void wireActions();
    void wireHelpMenu();
    void wireDocumentActions();  // maps, ban list, default buttons, check boxes
    void wireLiveControls();
    void wireAttach();

    CorvaneApp& app_;
    AppShell shell_;
    ControlBinder binder_;
    MenuActions menus_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<AlteredSettingMarks> alteredMarks_;  // on the main window's pages
    std::unique_ptr<AboutBox> aboutBox_;
    std::unique_ptr<PrefsPanel> prefsPanel_;
    std::unique_ptr<ManagementWindow> managementWindow_;
    std::unique_ptr<AttachDialog> attachDialog_;
    DocumentFrontEnd* documents_ = nullptr;       // owned by the main window
    ConsoleFollower* consoleFollower_ = nullptr;  // owned by the console view
    int buttonListener_ = 0;
};

}  // namespace corvane::ui
