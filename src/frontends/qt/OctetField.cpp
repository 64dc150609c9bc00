#include "frontends/qt/OctetField.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "banlist/BanAddress.h"

namespace corvane::ui {

// Lets through what an octet may hold, and turns a pasted dotted address into this field's
// piece, handing the others to their fields.
class OctetValidator : public QValidator {
  public:
    explicit OctetValidator(OctetField* field) : QValidator(field), field_(field) {}

    State validate(QString& input, int& pos) const override {
        const std::string text = input.toStdString();
        if (isOctetEntry(text)) {
            accepted_ = input;
            return Acceptable;
        }
        const std::optional<std::vector<std::string>> parts =
            pastedOctets(inserted(input).toStdString());
        if (!parts) return Invalid;
        const int count = static_cast<int>(parts->size());
        const int start = count == 4 ? 0 : std::min(field_->index_, 4 - count);
        input = QString::fromStdString((*parts)[static_cast<std::size_t>(field_->index_ - start)]);
        pos = static_cast<int>(input.size());
        accepted_ = input;
        // The other fields change once this one has taken its own piece.
        QTimer::singleShot(0, field_,
                           [field = QPointer<OctetField>(field_), parts = *parts, start] {
                               if (field) field->spread(parts, start);
                           });
        return Acceptable;
    }

  private:
    // The text that an edit put between the unchanged start and end of the last one.
    QString inserted(const QString& now) const {
        qsizetype head = 0;
        while (head < now.size() && head < accepted_.size() && now[head] == accepted_[head]) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < now.size() - head && tail < accepted_.size() - head &&
               now[now.size() - 1 - tail] == accepted_[accepted_.size() - 1 - tail]) {
            ++tail;
        }
        return now.mid(head, now.size() - head - tail);
    }

    OctetField* field_;
    mutable QString accepted_;
};

OctetField::OctetField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new OctetValidator(this));
}

void OctetField::link(const std::array<OctetField*, 4>& fields) {
    for (int i = 0; i < 4; ++i) {
        fields[static_cast<std::size_t>(i)]->fields_ = fields;
        fields[static_cast<std::size_t>(i)]->index_ = i;
    }
}

void OctetField::moveTo(int index, bool selectAll) {
    if (index < 0 || index > 3) return;
    OctetField* field = fields_[static_cast<std::size_t>(index)];
    if (!field || !field->isEnabled()) return;
    field->setFocus(Qt::TabFocusReason);
    if (selectAll) {
        field->selectAll();
    } else {
        field->end(false);
    }
}

void OctetField::spread(const std::vector<std::string>& parts, int start) {
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        OctetField* field = fields_[static_cast<std::size_t>(start + i)];
        if (!field) continue;
        const QString part = QString::fromStdString(parts[static_cast<std::size_t>(i)]);
        if (field != this) field->setText(part);
        // As typed, so the controls model and Add follow.
        emit field->textEdited(part);
    }
    moveTo(start + static_cast<int>(parts.size()) - 1, false);
}

void OctetField::keyPressEvent(QKeyEvent* event) {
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
    QLineEdit::keyPressEvent(event);
    const bool digit = event->text().size() == 1 && event->text()[0].isDigit();
    if (digit && text().size() == 3 && cursorPosition() == 3 && index_ < 3) {
        moveTo(index_ + 1, true);
        fields_[static_cast<std::size_t>(index_ + 1)]->enteredByItself_ = true;
    }
}

}  // namespace corvane::ui
