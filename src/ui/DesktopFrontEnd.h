// The desktop front end: the windows and menus over one CorvaneApp, and which control
// sends which action.
#pragma once

#include <memory>

#include "app/CorvaneApp.h"
#include "ui/ControlBinder.h"
#include "ui/MainWindow.h"
#include "ui/MenuActions.h"

namespace corvane::ui {

class DesktopFrontEnd {
  public:
    explicit DesktopFrontEnd(CorvaneApp& app);
    ~DesktopFrontEnd();

    MainWindow& mainWindow() { return *mainWindow_; }
    ControlBinder& binder() { return binder_; }
    MenuActions& menus() { return menus_; }

  private:
    void wireActions();
    void wireDocumentActions();  // maps, ban list, default buttons, check boxes

    CorvaneApp& app_;
    ControlBinder binder_;
    MenuActions menus_;
    std::unique_ptr<MainWindow> mainWindow_;
};

}  // namespace corvane::ui
