// The main window: the settings pages, the game folder row, the status line and Launch.
#pragma once

#include <QMainWindow>

namespace corvane::ui {

class MenuActions;

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(const MenuActions& menus, QWidget* parent = nullptr);
};

}  // namespace corvane::ui
