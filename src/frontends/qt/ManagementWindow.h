// The management window of a running server: its name and status, the current map, the
// player list with kick and ban, the live map and bots controls, the server message, the
// console and the command field.
#pragma once

#include <QMainWindow>
#include <functional>

#include "common/Platform.h"

class QPushButton;

namespace corvane::ui {

class CommandField;
class ConsolePane;
class MenuActions;

class ManagementWindow : public QMainWindow {
  public:
    // The console saves through platform.
    ManagementWindow(const MenuActions& menus, Platform& platform, QWidget* parent = nullptr);

    CommandField* commandField() const { return command_; }
    ConsolePane* console() const { return console_; }
    QPushButton* kickButton() const { return kick_; }
    QPushButton* banButton() const { return ban_; }
    QPushButton* botsButton() const { return bots_; }
    QPushButton* restartButton() const { return restart_; }
    QPushButton* cancelRestartButton() const { return cancelRestart_; }
    // Shown while the connection to a run attached to is lost.
    QPushButton* reconnectButton() const { return reconnect_; }

    // Asked when the window is to close; false keeps it open.
    std::function<bool()> mayClose;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    ConsolePane* console_;
    CommandField* command_;
    QPushButton* kick_;
    QPushButton* ban_;
    QPushButton* bots_;
    QPushButton* restart_;
    QPushButton* cancelRestart_;
    QPushButton* reconnect_;
};

}  // namespace corvane::ui
