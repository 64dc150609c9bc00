// The management window's command field: a line edit that remembers the commands sent and
// brings them back with the up and down keys.
#pragma once

#include <QLineEdit>

#include "app/CommandHistory.h"

namespace corvane::ui {

class CommandField : public QLineEdit {
  public:
    explicit CommandField(QWidget* parent = nullptr);

    // Called as a command is sent, with the text sent.
    void remember(const QString& command);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void show(const CommandHistory::Recall& recall);

    CommandHistory history_;
};

}  // namespace corvane::ui
