// The Preferences panel: whether Corvane checks for a newer version at start-up, how long
// a server that ignores "quit" is given before it is stopped, and how many days and
// megabytes of console logs each document keeps.
#pragma once

#include <QDialog>

namespace corvane::ui {

class PrefsPanel : public QDialog {
  public:
    explicit PrefsPanel(QWidget* parent = nullptr);

    // Shown, it sits on the window it was opened from (the active one), as its dialog.
    void setVisible(bool visible) override;
};

}  // namespace corvane::ui
