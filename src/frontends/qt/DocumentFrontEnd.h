// The desktop side of documents: the File menu with Open Recent, the window title with
// its modified marker, dropped files, and the save prompt before the program ends.
#pragma once

#include <QObject>
#include <functional>

#include "app/CorvaneApp.h"

class QEvent;

namespace corvane::ui {

class MainWindow;
class MenuActions;

class DocumentFrontEnd : public QObject {
  public:
    DocumentFrontEnd(CorvaneApp& app, MainWindow& window, MenuActions& menus);

    // Rebuilds Open Recent from the preferences; the menu does so each time it opens.
    void fillRecentMenu();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Ends the program at once, as a signal or the end of the session asks: no prompt;
    // unsaved changes go to a recovery copy instead.
    void endWithoutAsking();
    // How the program ends; tests replace it.
    std::function<void()> exitProgram;

  private:
    void wireMenu();
    void wireUneditedControls();
    void showTitle();
    // The save prompt; answers whether the program may end.
    bool mayEnd();

    CorvaneApp& app_;
    MainWindow& window_;
    MenuActions& menus_;
    bool ending_ = false;  // set once nothing may ask any more
};

}  // namespace corvane::ui
