/*
 * Turns plain Up and Down into steps through the command history and leaves other keys to the line
 * edit.
 */
#include "frontends/qt/CommandField.h"

#include <QKeyEvent>

namespace corvane::ui {

CommandField::CommandField(QWidget* parent) : QLineEdit(parent) {}

void CommandField::remember(const QString& command) {
    history_.record(command.toStdString());
}

void CommandField::keyPressEvent(QKeyEvent* event) {
    // With a modifier held, as in Shift+Up, the key goes to QLineEdit instead.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        show(history_.older(text().toStdString()));
    } else if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        show(history_.newer());
    } else {
        QLineEdit::keyPressEvent(event);
    }
}

void CommandField::show(const CommandHistory::Recall& recall) {
    // When the history has nothing further to give, the field's text and cursor stay untouched.
    if (!recall.changed) return;
    const QString text = QString::fromStdString(recall.text);
    setText(text);
    // A recalled command is the administrator's own entry, as if typed.
    emit textEdited(text);
}

}  // namespace corvane::ui
