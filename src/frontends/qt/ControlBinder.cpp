#include "frontends/qt/ControlBinder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTextCursor>
#include <QWidget>
#include <set>

#include "frontends/qt/Spinner.h"

namespace corvane::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string str(const QString& s) {
    return s.toStdString();
}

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

std::set<QString> outletNames() {
    std::set<QString> names;
    for (const auto& info : allOutlets()) {
        names.insert(QString::fromUtf8(info.name.data(), static_cast<int>(info.name.size())));
    }
    return names;
}

// Ends a multi-line entry when the field loses the focus, as a line field does.
class FocusOutFilter : public QObject {
  public:
    FocusOutFilter(QObject* parent, std::function<void()> onFocusOut)
        : QObject(parent), onFocusOut_(std::move(onFocusOut)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) onFocusOut_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onFocusOut_;
};

}  // namespace

ControlBinder::ControlBinder(Controls& controls, QObject* parent)
    : QObject(parent), controls_(controls) {
    listener_ = controls_.addListener([this](Outlet o, Aspect a) {
        apply(QString::fromUtf8(o.data(), static_cast<int>(o.size())), a);
    });
}

ControlBinder::~ControlBinder() {
    controls_.removeListener(listener_);
}

void ControlBinder::followElsewhere(Outlet outlet, Aspect aspect) {
    elsewhere_[QString::fromUtf8(outlet.data(), static_cast<int>(outlet.size()))].append(aspect);
}

void ControlBinder::setAction(Outlet outlet, std::function<void()> action) {
    actions_.insert_or_assign(std::string(outlet), std::move(action));
}

QObject* ControlBinder::objectFor(Outlet outlet) const {
    const auto list =
        bound_.value(QString::fromUtf8(outlet.data(), static_cast<int>(outlet.size())));
    for (const auto& p : list) {
        if (p) return p;
    }
    return nullptr;
}

void ControlBinder::endEntry(QWidget* widget, const std::set<QString>& outlets) {
    if (!widget || !widget->isEnabled() || !outlets.count(widget->objectName())) return;
    if (!bound_.value(widget->objectName()).contains(QPointer<QObject>(widget))) return;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->isReadOnly()) return;
        // The field's own Return: its action runs, and leaving it later does not repeat it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &release);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!text->isReadOnly()) runAction(text->objectName());
    }
}

void ControlBinder::runAction(const QString& name) {
    const auto it = actions_.find(str(name));
    if (it != actions_.end() && it->second) it->second();
}

void ControlBinder::bindTree(QObject* root) {
    static const std::set<QString> names = outletNames();
    if (names.count(root->objectName())) bind(root);
    for (QObject* child : root->findChildren<QObject*>()) {
        if (names.count(child->objectName())) bind(child);
    }
}

void ControlBinder::bind(QObject* object) {
    const QString name = object->objectName();
    bound_[name].append(object);

    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
            controls_.setText(str(name), str(text), Origin::user);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, name] { runAction(name); });
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(object)) {
        connect(text, &QPlainTextEdit::textChanged, this, [this, name, text] {
            if (!text->isReadOnly())
                controls_.setText(str(name), str(text->toPlainText()), Origin::user);
        });
        text->installEventFilter(new FocusOutFilter(text, [this, name, text] {
            if (!text->isReadOnly()) runAction(name);
        }));
    } else if (auto* slider = qobject_cast<QSlider*>(object)) {
        connect(slider, &QSlider::valueChanged, this, [this, name](int value) {
            controls_.setInteger(str(name), value, Origin::user);
            runAction(name);
        });
    } else if (auto* box = qobject_cast<QCheckBox*>(object)) {
        connect(box, &QCheckBox::clicked, this, [this, name](bool checked) {
            controls_.setInteger(str(name), checked ? 1 : 0, Origin::user);
            runAction(name);
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        connect(combo, &QComboBox::activated, this, [this, name, combo](int index) {
            controls_.update(str(name),
                             [&](ControlState& s) {
                                 s.integer = index;
                                 s.text = str(combo->itemText(index));
                             },
                             {});
            runAction(name);
        });
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        connect(button, &QAbstractButton::clicked, this, [this, name] { runAction(name); });
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        connect(action, &QAction::triggered, this, [this, name] { runAction(name); });
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        connect(table, &QTableWidget::itemSelectionChanged, this, [this, name, table] {
            std::vector<int> rows;
            for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
                rows.push_back(index.row());
            }
            std::sort(rows.begin(), rows.end());
            controls_.setSelection(str(name), std::move(rows), Origin::user);
            runAction(name);
        });
    }
    const ControlState state = controls_.state(str(name));
    for (const Aspect a :
         {Aspect::text, Aspect::integer, Aspect::enabled, Aspect::colour, Aspect::title,
          Aspect::items, Aspect::rows, Aspect::selection, Aspect::animating, Aspect::visible}) {
        applyTo(object, state, a);
    }
}

void ControlBinder::refreshAll() {
    for (auto it = bound_.begin(); it != bound_.end(); ++it) {
        for (const Aspect a :
             {Aspect::items, Aspect::text, Aspect::integer, Aspect::enabled, Aspect::colour,
              Aspect::title, Aspect::rows, Aspect::selection, Aspect::animating}) {
            apply(it.key(), a);
        }
    }
}

void ControlBinder::apply(const QString& name, Aspect aspect) {
    const auto it = bound_.constFind(name);
    if (it == bound_.constEnd()) return;
    // Before the state is copied: a console's text is large and changes often.
    if (elsewhere_.value(name).contains(aspect)) return;
    const ControlState state = controls_.state(str(name));
    for (const auto& object : *it) {
        if (object) applyTo(object, state, aspect);
    }
}

void ControlBinder::applyTo(QObject* object, const ControlState& s, Aspect aspect) {
    const QSignalBlocker blocker(object);
    auto* widget = qobject_cast<QWidget*>(object);
    if (aspect == Aspect::enabled) {
        if (widget && !widget->isWindow()) widget->setEnabled(s.enabled);
        if (auto* action = qobject_cast<QAction*>(object)) action->setEnabled(s.enabled);
        return;
    }
    if (aspect == Aspect::visible) {
        if (widget && widget->isWindow()) widget->setVisible(s.visible);
        return;
    }
    if (aspect == Aspect::title && widget && widget->isWindow()) {
        if (!s.title.empty()) widget->setWindowTitle(qs(s.title));
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        if (aspect == Aspect::text && edit->text() != qs(s.text)) edit->setText(qs(s.text));
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        if (aspect == Aspect::text) {
            label->setTextFormat(Qt::PlainText);
            label->setText(qs(s.text));
        } else if (aspect == Aspect::colour) {
            QPalette palette = label->palette();
            const QColor c = colourOf(s.colour);
            palette.setColor(
                QPalette::WindowText,
                c.isValid() ? c : QApplication::palette(label).color(QPalette::WindowText));
            label->setPalette(palette);
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(object)) {
        if (aspect != Aspect::text) return;
        const QString wanted = qs(s.text);
        const QString shown = text->toPlainText();
        if (shown == wanted) return;
        QScrollBar* bar = text->verticalScrollBar();
        if (text->isReadOnly() && wanted.startsWith(shown)) {
            // A growing console: append instead of laying out the whole text again.
            QTextCursor end(text->document());
            end.movePosition(QTextCursor::End);
            end.insertText(wanted.mid(shown.size()));
        } else {
            text->setPlainText(wanted);
        }
        if (text->isReadOnly()) bar->setValue(bar->maximum());
    } else if (auto* slider = qobject_cast<QSlider*>(object)) {
        if (aspect == Aspect::integer) slider->setValue(s.integer);
    } else if (auto* box = qobject_cast<QCheckBox*>(object)) {
        if (aspect == Aspect::integer) box->setChecked(s.integer == 1);
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        if (aspect == Aspect::items) {
            combo->clear();
            for (const auto& item : s.items) combo->addItem(qs(item));
            combo->setCurrentIndex(s.integer >= 0 && s.integer < combo->count() ? s.integer : -1);
        } else if (aspect == Aspect::integer) {
            if (s.integer >= 0 && s.integer < combo->count()) combo->setCurrentIndex(s.integer);
        }
    } else if (auto* progress = qobject_cast<QProgressBar*>(object)) {
        if (aspect == Aspect::animating) progress->setVisible(s.animating);
    } else if (auto* spinner = dynamic_cast<Spinner*>(object)) {
        // Shown, it animates; hidden, it costs nothing.
        if (aspect == Aspect::animating) spinner->setVisible(s.animating);
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        if (aspect == Aspect::rows) {
            table->setRowCount(static_cast<int>(s.rows.size()));
            for (int r = 0; r < table->rowCount(); ++r) {
                const auto& row = s.rows[static_cast<std::size_t>(r)];
                for (int c = 0; c < table->columnCount(); ++c) {
                    const std::size_t column = static_cast<std::size_t>(c);
                    const QString cell = column < row.size() ? qs(row[column]) : QString();
                    QTableWidgetItem* item = table->item(r, c);
                    if (!item) {
                        item = new QTableWidgetItem;
                        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                        table->setItem(r, c, item);
                    }
                    item->setText(cell);
                }
            }
        } else if (aspect == Aspect::selection) {
            table->clearSelection();
            for (const int row : s.selection) {
                if (row >= 0 && row < table->rowCount()) {
                    table->selectionModel()->select(
                        table->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
            if (!s.selection.empty() && s.selection.back() < table->rowCount()) {
                table->scrollToItem(table->item(s.selection.back(), 0));
            }
        } else if (aspect == Aspect::title && table->columnCount() > 0) {
            if (!s.title.empty())
                table->setHorizontalHeaderItem(0, new QTableWidgetItem(qs(s.title)));
        }
    }
}

}  // namespace corvane::ui
