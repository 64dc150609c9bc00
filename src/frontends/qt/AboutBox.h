// The About window: the program's title, its version and the notice about the game's
// server, filled by the controller through the bound labels.
#pragma once

#include <QDialog>

class QShowEvent;

namespace corvane::ui {

class AboutBox : public QDialog {
  public:
    explicit AboutBox(QWidget* parent = nullptr);

  protected:
    // Comes up in the middle of the screen, as an About window does.
    void showEvent(QShowEvent* event) override;
};

}  // namespace corvane::ui
