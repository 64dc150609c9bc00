/*
 * Makes four separate line edits behave as one address entry. Keys, the menu's Paste, the middle
 * button and drops from elsewhere all end in pasteText, which either spreads dotted text over the
 * linked fields or inserts a single octet at the cursor. Focus travels through moveTo, which uses
 * the array and position that link stored in each field, so link has to run before a field can
 * move on or take a dotted paste.
 */
#include "frontends/qt/OctetField.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include "banlist/BanAddress.h"

namespace corvane::ui {

namespace {

// What typing may leave in a field; pastes are worked out before they reach it.
class OctetValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    // There is no Intermediate answer: an edit that isOctetEntry rejects is undone at once, not
    // left for the user to finish.
    State validate(QString& input, int&) const override {
        return isOctetEntry(input.toStdString()) ? Acceptable : Invalid;
    }
};

}  // namespace

OctetField::OctetField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new OctetValidator(this));
}

// Each field keeps its own copy of the array, so any of them can reach the others. An unlinked
// field holds null pointers, which moveTo ignores and pasteParts refuses.
void OctetField::link(const std::array<OctetField*, 4>& fields) {
    for (int i = 0; i < 4; ++i) {
        fields[static_cast<std::size_t>(i)]->fields_ = fields;
        fields[static_cast<std::size_t>(i)]->index_ = i;
    }
}

void OctetField::moveTo(int index, bool selectAll) {
    // Callers pass index_ + 1 or index_ - 1 unchecked: 4 from the last field and -1 from the first
    // end here, and the focus stays.
    if (index < 0 || index > 3) return;
    OctetField* field = fields_[static_cast<std::size_t>(index)];
    if (!field || !field->isEnabled()) return;
    field->setFocus(Qt::TabFocusReason);
    if (selectAll) {
        // Selected, the old octet is replaced by the next digit; with the cursor at the end
        // instead, Backspace goes on deleting.
        field->selectAll();
    } else {
        field->end(false);
    }
}

void OctetField::refuse() {
    if (refused) {
        refused();
    } else {
        QApplication::beep();
    }
}

bool OctetField::pasteText(const QString& pasted) {
    if (isReadOnly()) return false;
    const std::string text = pasted.trimmed().toStdString();
    if (const std::optional<std::vector<std::string>> parts = pastedOctets(text)) {
        // Dotted text that does not fit is refused here and never tried as a single octet.
        if (pasteParts(*parts)) return true;
        refuse();
        return false;
    }
    // The edit is tried on a copy first, so a refusal leaves the field untouched: "5" pasted after
    // "12" gives "125" and goes in, while "99" would give the four digits "1299" and is refused.
    QString result = this->text();
    if (hasSelectedText()) {
        result.replace(selectionStart(), selectionLength(), QString::fromStdString(text));
    } else {
        result.insert(cursorPosition(), QString::fromStdString(text));
    }
    if (!isCompleteOctet(text) || !isOctetEntry(result.toStdString())) {
        refuse();
        return false;
    }
    // As typed: undoable, and the model and Add follow the edit.
    insert(QString::fromStdString(text));
    return true;
}

bool OctetField::pasteParts(const std::vector<std::string>& parts) {
    const int count = static_cast<int>(parts.size());
    // A whole address starts at the first field wherever it was pasted. A part starts here: two
    // octets pasted in the field with index 2 fill 2 and 3, three would need 2 + 3 = 5 fields and
    // are refused.
    const int start = count == 4 ? 0 : index_;
    if (start + count > 4) return false;
    // Every target is checked before the first one is written, so a refused paste never fills only
    // some of the fields.
    for (int i = start; i < start + count; ++i) {
        const OctetField* field = fields_[static_cast<std::size_t>(i)];
        if (!field || !field->isEnabled() || field->isReadOnly()) return false;
    }
    for (int i = 0; i < count; ++i) {
        OctetField* field = fields_[static_cast<std::size_t>(start + i)];
        field->selectAll();
        field->insert(QString::fromStdString(parts[static_cast<std::size_t>(i)]));
    }
    moveTo(start + count - 1, false);
    return true;
}

void OctetField::keyPressEvent(QKeyEvent* event) {
    // Caught before the line edit sees the key, since its own paste would put the text into this
    // field alone.
    if (event->matches(QKeySequence::Paste)) {
        enteredByItself_ = false;
        pasteText(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event->text() == QStringLiteral(".") || event->key() == Qt::Key_Period) {
        // After a full field moved on by itself, the "." typed out of habit stays here.
        if (!text().isEmpty() && !enteredByItself_) moveTo(index_ + 1, true);
        enteredByItself_ = false;
        event->accept();
        return;
    }
    enteredByItself_ = false;
    if (event->key() == Qt::Key_Backspace && text().isEmpty()) {
        moveTo(index_ - 1, false);
        event->accept();
        return;
    }
    // The line edit takes the key first, because the test below looks at the text that results:
    // "19" and a typed "2" give "192" with the cursor at 3, and the focus moves on.
    QLineEdit::keyPressEvent(event);
    const bool digit = event->text().size() == 1 && event->text()[0].isDigit();
    if (digit && text().size() == 3 && cursorPosition() == 3 && index_ < 3) {
        moveTo(index_ + 1, true);
        fields_[static_cast<std::size_t>(index_ + 1)]->enteredByItself_ = true;
    }
}

void OctetField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup returns while the menu is still open, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard menu's Paste, known by its text, pastes as the keys do.
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        // A menu action's text may carry its shortcut after a tab, which is cut off before
        // comparing.
        if (action->text().section(QLatin1Char('\t'), 0, 0) != pasteText) continue;
        // Without this the action would run both pastes, the line edit's and the one connected
        // below.
        disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
        connect(action, &QAction::triggered, this,
                [this] { this->pasteText(QApplication::clipboard()->text()); });
    }
    menu->popup(event->globalPos());
}

void OctetField::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the primary selection where the press put the cursor.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        // A release outside the field pastes nothing, but is still accepted below.
        if (rect().contains(event->position().toPoint())) {
            pasteText(QApplication::clipboard()->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void OctetField::dropEvent(QDropEvent* event) {
    // Digits moved within the field stay the line edit's own; text from elsewhere is a paste
    // where it is dropped.
    if (event->source() == this || !event->mimeData()->hasText() || isReadOnly()) {
        QLineEdit::dropEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // pasteText inserts at the cursor, so the cursor has to be at the drop point first.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    // A refused drop leaves the text where it came from.
    if (pasteText(event->mimeData()->text())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    update();
}

}  // namespace corvane::ui
