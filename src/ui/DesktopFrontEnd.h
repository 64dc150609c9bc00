// The desktop front end: the windows and menus over one CorvaneApp, and which control
// sends which action.
#pragma once

#include <memory>

#include "app/CorvaneApp.h"
#include "ui/ControlBinder.h"
#include "ui/DocumentFrontEnd.h"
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

    CorvaneApp& app_;
    ControlBinder binder_;
    MenuActions menus_;
    std::unique_ptr<MainWindow> mainWindow_;
    DocumentFrontEnd* documents_ = nullptr;  // owned by the main window
};

}  // namespace corvane::ui
