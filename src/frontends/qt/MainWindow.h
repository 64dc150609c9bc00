// The main window: the settings pages, the game folder row, the status line and Launch.
#pragma once

#include <QMainWindow>

class QTabWidget;
class QGroupBox;

namespace corvane::ui {

class MenuActions;

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(const MenuActions& menus, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    // The Server page's box for the ban-list controls.
    QGroupBox* banListBox() const { return banListBox_; }

  private:
    QTabWidget* tabs_;
    QGroupBox* banListBox_ = nullptr;
};

}  // namespace corvane::ui
