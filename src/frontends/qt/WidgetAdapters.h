// One adapter per kind of widget the binder binds (text field, multi-line field, label,
// slider, check box, pop-up, button, menu item, table, busy indicator): what the widget
// shows of its control's state, and which of the administrator's own edits it forwards to
// the model. The binder blocks a widget's signals while an adapter applies the model to
// it, so the program's own writes never come back as edits. Main thread.
#pragma once

#include <QString>
#include <functional>

#include "model/Controls.h"

class QObject;

namespace corvane::ui {

// Where the administrator's edits go: the model, then the control's action. The binder
// owns it and is the context that ends the connections made for it.
struct EditSink {
    Controls& controls;
    QObject* context;
    std::function<void(const QString& name)> runAction;
};

class WidgetAdapter {
  public:
    virtual ~WidgetAdapter() = default;

    // Connects the widget's own signals, so the administrator's edits of the control
    // named reach sink.
    virtual void forwardEdits(QObject* object, const QString& name, const EditSink& sink) const;
    // Shows one aspect of the control's state.
    virtual void apply(QObject* object, const ControlState& state, Aspect aspect) const = 0;
    // Ends an entry in the widget as Return does (a multi-line field as leaving it does);
    // nothing for a widget without one.
    virtual void endEntry(QObject* object, const QString& name, const EditSink& sink) const;
};

// The adapter of the object's kind. Objects of no kind the binder knows get one that
// shows only what every widget shows (enabled, a window's title and visibility).
const WidgetAdapter& adapterFor(QObject* object);

}  // namespace corvane::ui
