/*
 * Carries values both ways between a bound object and its control through stateless adapters, one
 * for each kind of object. adapterFor picks the adapter by the object's class, and the adapter
 * casts the object back to that class without a check, so it may be used only on objects it was
 * picked for. forwardEdits connects Qt signals that write a new value to the model before the
 * control's action runs; apply goes the other way, one aspect at a time. The connections hold the
 * sink by reference, so it must live as long as they do.
 */
#include "frontends/qt/WidgetAdapters.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTextCursor>
#include <QWidget>
#include <algorithm>

#include "frontends/qt/Spinner.h"

namespace corvane::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string str(const QString& s) {
    return s.toStdString();
}

// Black gives an invalid colour, which Label::show takes to mean the normal text colour of the
// palette, so ordinary text stays readable on a dark theme.
QColor colourOf(TextColour c) {
    switch (c) {
        case TextColour::red:
            return QColor(Qt::red);
        case TextColour::blue:
            return QColor(Qt::blue);
        case TextColour::black:
            break;
    }
    return {};
}

// Ends a multi-line entry when the field loses the focus, as a line field does.
class FocusOutFilter : public QObject {
  public:
    // The parent owns the filter, so a filter made for a field goes away with that field.
    FocusOutFilter(QObject* parent, std::function<void()> onFocusOut)
        : QObject(parent), onFocusOut_(std::move(onFocusOut)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The callback only observes the event; it still goes on to the field, which has to handle
        // its own loss of focus.
        if (event->type() == QEvent::FocusOut) onFocusOut_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onFocusOut_;
};

// What every widget shows, whatever its kind: whether it is enabled (a window never is
// disabled), and a window's visibility and title. True when the aspect was one of these.
bool applyToAnyWidget(QWidget* widget, const ControlState& s, Aspect aspect) {
    // True stops the aspect here, even where nothing was changed: visible on a widget inside a
    // window is dropped and never reaches its adapter's show. Title on such a widget returns false
    // instead, because a table uses it for its column header.
    switch (aspect) {
        case Aspect::enabled:
            if (!widget->isWindow()) widget->setEnabled(s.enabled);
            return true;
        case Aspect::visible:
            if (widget->isWindow()) widget->setVisible(s.visible);
            return true;
        case Aspect::title:
            if (!widget->isWindow()) return false;
            // An empty title means none was set, so the window keeps the one it has.
            if (!s.title.empty()) widget->setWindowTitle(qs(s.title));
            return true;
        default:
            return false;
    }
}

// The adapters of widgets of class W: the aspects every widget shows, then W's own.
template <typename W>
class WidgetKind : public WidgetAdapter {
  public:
    // The cast relies on adapterFor having tested the object's class. The entry points are final
    // so that a kind can change only the typed hooks below, not the cast or the order in apply.
    void forwardEdits(QObject* object, const QString& name, const EditSink& sink) const final {
        connectEdits(static_cast<W*>(object), name, sink);
    }
    void apply(QObject* object, const ControlState& s, Aspect aspect) const final {
        W* widget = static_cast<W*>(object);
        // The common aspects come first, so show sees only what applyToAnyWidget declined.
        if (!applyToAnyWidget(widget, s, aspect)) show(widget, s, aspect);
    }
    void endEntry(QObject* object, const QString& name, const EditSink& sink) const final {
        end(static_cast<W*>(object), name, sink);
    }

  protected:
    // The hooks do nothing by default, so a kind overrides just those it has a use for.
    virtual void connectEdits(W*, const QString&, const EditSink&) const {}
    virtual void show(W*, const ControlState&, Aspect) const {}
    virtual void end(W*, const QString&, const EditSink&) const {}
};

// Windows, group boxes and any other widget: only what every widget shows.
class PlainWidget final : public WidgetKind<QWidget> {};

class TextField final : public WidgetKind<QLineEdit> {
    void connectEdits(QLineEdit* edit, const QString& name, const EditSink& sink) const override {
        // textEdited fires for typing but not for setText, so the model's own text does not come
        // back as an edit. Each keystroke reaches the model, while the action waits for the end of
        // the entry.
        QObject::connect(edit, &QLineEdit::textEdited, sink.context,
                         [&sink, name](const QString& text) {
                             sink.controls.setText(str(name), str(text), Origin::user);
                         });
        // Return or leaving the field ends the entry; by then textEdited has already stored the
        // text the action will read.
        QObject::connect(edit, &QLineEdit::editingFinished, sink.context,
                         [&sink, name] { sink.runAction(name); });
    }
    void show(QLineEdit* edit, const ControlState& s, Aspect aspect) const override {
        // setText moves the cursor to the end and drops the undo history. Skipping equal text
        // keeps both intact when the model echoes what is being typed.
        if (aspect == Aspect::text && edit->text() != qs(s.text)) edit->setText(qs(s.text));
    }
    void end(QLineEdit* edit, const QString&, const EditSink&) const override {
        // A read-only field has no entry to end, so no key is sent and no action runs.
        if (edit->isReadOnly()) return;
        // The field's own Return: its action runs, and leaving it later does not repeat it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once, so the action has run by the time end returns. The events
        // may live on the stack because they are not queued.
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &release);
    }
};

// A multi-line field, or, read-only, a console that grows.
class TextArea final : public WidgetKind<QPlainTextEdit> {
    void connectEdits(QPlainTextEdit* text, const QString& name,
                      const EditSink& sink) const override {
        QObject::connect(text, &QPlainTextEdit::textChanged, sink.context, [&sink, name, text] {
            // textChanged also fires when the program changes the text, so a console's growth must
            // be told from typing. The flag is read at each signal, so a field that becomes
            // read-only later stops forwarding.
            if (!text->isReadOnly())
                sink.controls.setText(str(name), str(text->toPlainText()), Origin::user);
        });
        // QPlainTextEdit has no editingFinished signal, so the loss of focus stands in for it.
        text->installEventFilter(new FocusOutFilter(text, [&sink, name, text] {
            if (!text->isReadOnly()) sink.runAction(name);
        }));
    }
    void show(QPlainTextEdit* text, const ControlState& s, Aspect aspect) const override {
        if (aspect != Aspect::text) return;
        const QString wanted = qs(s.text);
        const QString shown = text->toPlainText();
        // Equal text is left alone: setPlainText would reset the cursor and the undo history under
        // someone typing.
        if (shown == wanted) return;
        QScrollBar* bar = text->verticalScrollBar();
        // With "abc" shown and "abcdef" wanted, only "def" is inserted. Text that was cut or
        // changed at its start fails the prefix test and is replaced whole, as is any change to an
        // editable field.
        if (text->isReadOnly() && wanted.startsWith(shown)) {
            // A growing console: append instead of laying out the whole text again.
            QTextCursor end(text->document());
            end.movePosition(QTextCursor::End);
            end.insertText(wanted.mid(shown.size()));
        } else {
            text->setPlainText(wanted);
        }
        // A console follows its newest line after either branch; an editable field keeps its
        // scroll position.
        if (text->isReadOnly()) bar->setValue(bar->maximum());
    }
    void end(QPlainTextEdit* text, const QString& name, const EditSink& sink) const override {
        if (!text->isReadOnly()) sink.runAction(name);
    }
};

// A label or status line: its text, never as markup, in its control's colour.
class Label final : public WidgetKind<QLabel> {
    void show(QLabel* label, const ControlState& s, Aspect aspect) const override {
        if (aspect == Aspect::text) {
            // By default QLabel guesses whether a text is rich, so a string that happens to hold
            // tags would be rendered as markup.
            label->setTextFormat(Qt::PlainText);
            label->setText(qs(s.text));
        } else if (aspect == Aspect::colour) {
            QPalette palette = label->palette();
            const QColor c = colourOf(s.colour);
            // The fallback comes from the application's palette, not the label's own, which may
            // still hold the red or blue of an earlier state.
            palette.setColor(
                QPalette::WindowText,
                c.isValid() ? c : QApplication::palette(label).color(QPalette::WindowText));
            label->setPalette(palette);
        }
    }
};

class Slider final : public WidgetKind<QSlider> {
    void connectEdits(QSlider* slider, const QString& name, const EditSink& sink) const override {
        // With tracking on, Qt's default, valueChanged fires during a drag too, so the action runs
        // for each value passed on the way. It also fires for setValue, so show depends on the
        // widget's signals being blocked.
        QObject::connect(slider, &QSlider::valueChanged, sink.context, [&sink, name](int value) {
            sink.controls.setInteger(str(name), value, Origin::user);
            sink.runAction(name);
        });
    }
    void show(QSlider* slider, const ControlState& s, Aspect aspect) const override {
        if (aspect == Aspect::integer) slider->setValue(s.integer);
    }
};

class CheckBox final : public WidgetKind<QCheckBox> {
    void connectEdits(QCheckBox* box, const QString& name, const EditSink& sink) const override {
        // clicked comes from the user's clicks and keys and not from setChecked, so show cannot
        // set off the action.
        QObject::connect(box, &QCheckBox::clicked, sink.context, [&sink, name](bool checked) {
            sink.controls.setInteger(str(name), checked ? 1 : 0, Origin::user);
            sink.runAction(name);
        });
    }
    void show(QCheckBox* box, const ControlState& s, Aspect aspect) const override {
        // Only 1 ticks the box; 0, a negative number or 2 leaves it empty.
        if (aspect == Aspect::integer) box->setChecked(s.integer == 1);
    }
};

// A pop-up: its entries, and the chosen one as index and title.
class PopUp final : public WidgetKind<QComboBox> {
    void connectEdits(QComboBox* combo, const QString& name, const EditSink& sink) const override {
        // activated fires only for a choice by the user, and also when the current entry is chosen
        // again, so the action then runs once more.
        QObject::connect(combo, &QComboBox::activated, sink.context, [&sink, name, combo](int i) {
            // Index and title change in one update, so nothing sees the new index paired with the
            // old title.
            sink.controls.update(str(name),
                                 [&](ControlState& s) {
                                     s.integer = i;
                                     s.text = str(combo->itemText(i));
                                 },
                                 {});
            sink.runAction(name);
        });
    }
    void show(QComboBox* combo, const ControlState& s, Aspect aspect) const override {
        if (aspect == Aspect::items) {
            combo->clear();
            for (const auto& item : s.items) combo->addItem(qs(item));
            // Adding the first entry to an empty pop-up selects it, so the index is always set
            // again here. With three entries, an index of 1 selects the second, while 5 or -1
            // leaves nothing chosen.
            combo->setCurrentIndex(s.integer >= 0 && s.integer < combo->count() ? s.integer : -1);
        } else if (aspect == Aspect::integer) {
            // An index outside the list is ignored and the present choice stays; when new items
            // arrive, the branch above reads the index again.
            if (s.integer >= 0 && s.integer < combo->count()) combo->setCurrentIndex(s.integer);
        }
    }
};

// A push button (any button but a check box): a click runs the control's action.
class Button final : public WidgetKind<QAbstractButton> {
    void connectEdits(QAbstractButton* button, const QString& name,
                      const EditSink& sink) const override {
        QObject::connect(button, &QAbstractButton::clicked, sink.context,
                         [&sink, name] { sink.runAction(name); });
    }
};

// A table: its rows, the rows chosen, and its first column's header.
class Table final : public WidgetKind<QTableWidget> {
    void connectEdits(QTableWidget* table, const QString& name,
                      const EditSink& sink) const override {
        QObject::connect(
            table, &QTableWidget::itemSelectionChanged, sink.context, [&sink, name, table] {
                std::vector<int> rows;
                // selectedRows reports a row only when all of its columns are selected.
                for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
                    rows.push_back(index.row());
                }
                // The selection model promises no order, so picking row 4 and then row 1 still
                // reaches the model as 1, 4.
                std::sort(rows.begin(), rows.end());
                sink.controls.setSelection(str(name), std::move(rows), Origin::user);
                sink.runAction(name);
            });
    }
    void show(QTableWidget* table, const ControlState& s, Aspect aspect) const override {
        if (aspect == Aspect::rows) {
            showRows(table, s.rows);
        } else if (aspect == Aspect::selection) {
            showSelection(table, s.selection);
        } else if (aspect == Aspect::title && table->columnCount() > 0) {
            // The table takes ownership of the header item and deletes the one it replaces. An
            // empty title keeps the present header.
            if (!s.title.empty())
                table->setHorizontalHeaderItem(0, new QTableWidgetItem(qs(s.title)));
        }
    }
    static void showRows(QTableWidget* table, const std::vector<std::vector<std::string>>& rows) {
        // Shrinking deletes the items of the rows cut off; growing adds rows whose items are still
        // null, which the loop fills in.
        table->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < table->rowCount(); ++r) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            for (int c = 0; c < table->columnCount(); ++c) {
                const std::size_t column = static_cast<std::size_t>(c);
                // The table's column count decides: in three columns a row of one string shows two
                // empty cells, and a row of five loses its last two. Empty text must be written
                // too, because a reused item may hold an older value.
                const QString cell = column < row.size() ? qs(row[column]) : QString();
                QTableWidgetItem* item = table->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    // Leaving out ItemIsEditable keeps a double click from opening an editor in
                    // the cell.
                    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                    table->setItem(r, c, item);
                }
                item->setText(cell);
            }
        }
    }
    static void showSelection(QTableWidget* table, const std::vector<int>& selection) {
        // The select calls below only add rows, so the old selection has to go first.
        table->clearSelection();
        for (const int row : selection) {
            // A row number the table does not have is skipped, as when the selection refers to
            // more rows than are now shown.
            if (row >= 0 && row < table->rowCount()) {
                // selectRow could replace the rows selected before it, so several rows are added
                // through the selection model instead.
                table->selectionModel()->select(
                    table->model()->index(row, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        if (!selection.empty() && selection.back() < table->rowCount()) {
            table->scrollToItem(table->item(selection.back(), 0));
        }
    }
};

// A spinner or busy progress bar: shown while its control animates. Hidden, a spinner
// costs nothing.
class BusyIndicator final : public WidgetKind<QWidget> {
    void show(QWidget* widget, const ControlState& s, Aspect aspect) const override {
        // This aspect alone decides whether an indicator inside a window shows, because
        // applyToAnyWidget drops visible for it. Hiding a Spinner also stops its timer.
        if (aspect == Aspect::animating) widget->setVisible(s.animating);
    }
};

// A menu item: its command, and whether it may be chosen.
class MenuItem final : public WidgetAdapter {
  public:
    // An action is not a QWidget, so it cannot go through WidgetKind and its common aspects;
    // enabled is handled in apply below.
    void forwardEdits(QObject* object, const QString& name, const EditSink& sink) const override {
        QObject::connect(static_cast<QAction*>(object), &QAction::triggered, sink.context,
                         [&sink, name] { sink.runAction(name); });
    }
    void apply(QObject* object, const ControlState& s, Aspect aspect) const override {
        if (aspect == Aspect::enabled) static_cast<QAction*>(object)->setEnabled(s.enabled);
    }
};

// Any other object: nothing to show, nothing to forward.
class Unshown final : public WidgetAdapter {
  public:
    void apply(QObject*, const ControlState&, Aspect) const override {}
};

}  // namespace

// Kinds with no edits or no entry to end inherit these, so the caller need not ask which kind it
// holds.
void WidgetAdapter::forwardEdits(QObject*, const QString&, const EditSink&) const {}
void WidgetAdapter::endEntry(QObject*, const QString&, const EditSink&) const {}

const WidgetAdapter& adapterFor(QObject* object) {
    // Made once, at the first call, and shared by all objects of a kind. The adapters hold no
    // state, and the references returned stay valid while the program runs.
    static const TextField textField;
    static const TextArea textArea;
    static const Label label;
    static const Slider slider;
    static const CheckBox checkBox;
    static const PopUp popUp;
    static const Button button;
    static const Table table;
    static const BusyIndicator busy;
    static const MenuItem menuItem;
    static const PlainWidget plain;
    static const Unshown unshown;
    // The check box before the button it also is.
    if (qobject_cast<QLineEdit*>(object)) return textField;
    if (qobject_cast<QPlainTextEdit*>(object)) return textArea;
    if (qobject_cast<QLabel*>(object)) return label;
    if (qobject_cast<QSlider*>(object)) return slider;
    if (qobject_cast<QCheckBox*>(object)) return checkBox;
    if (qobject_cast<QComboBox*>(object)) return popUp;
    if (qobject_cast<QAbstractButton*>(object)) return button;
    if (qobject_cast<QTableWidget*>(object)) return table;
    // Spinner has no Q_OBJECT macro, so qobject_cast cannot tell it from a plain QWidget;
    // dynamic_cast can.
    if (qobject_cast<QProgressBar*>(object) || dynamic_cast<Spinner*>(object)) return busy;
    if (qobject_cast<QAction*>(object)) return menuItem;
    // This comes after the specific kinds, since they are widgets too and would end up here. The
    // casts above accept null but this call does not, so object must not be null.
    if (object->isWidgetType()) return plain;
    return unshown;
}

}  // namespace corvane::ui
