// The management window of a running server: its name and status, the current map, the
// player list, the console and the command field.
#pragma once

#include <QMainWindow>

class QLineEdit;

namespace corvane::ui {

class MenuActions;

class ManagementWindow : public QMainWindow {
  public:
    explicit ManagementWindow(const MenuActions& menus, QWidget* parent = nullptr);

    QLineEdit* commandField() const { return command_; }

  private:
    QLineEdit* command_;
};

}  // namespace corvane::ui
