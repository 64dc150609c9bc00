// Binds widgets to the controls model by object name: the administrator's edits go to the
// model (and trigger the control's action), the model's changes come back to the widget
// with its signals blocked, so the program's own writes never look like edits. What each
// kind of widget shows and forwards is its adapter's (WidgetAdapters.h). Main thread.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "frontends/qt/WidgetAdapters.h"
#include "model/Controls.h"

class QWidget;

namespace corvane::ui {

class ControlBinder : public QObject {
  public:
    ControlBinder(Controls& controls, QObject* parent = nullptr);
    ~ControlBinder() override;

    // Binds every widget and action under root whose object name is an outlet, and root
    // itself when it is one (a window).
    void bindTree(QObject* root);

    // What the control does when the administrator ends an entry, clicks or chooses.
    void setAction(Outlet outlet, std::function<void()> action);

    // Another part of the front end shows this aspect of the control (the console view
    // follows its text as deltas); the binder leaves it alone.
    void followElsewhere(Outlet outlet, Aspect aspect);

    // Ends the entry in the widget as Return does (a multi-line field as leaving it does),
    // when it is a bound, editable text field of one of the outlets given.
    void endEntry(QWidget* widget, const std::set<QString>& outlets);

  private:
    struct Bound {
        QPointer<QObject> object;
        const WidgetAdapter* adapter;
    };
    void bind(QObject* object);
    void apply(const QString& name, Aspect aspect);
    static void applyTo(const Bound& bound, const ControlState& state, Aspect aspect);
    void runAction(const QString& name);

    Controls& controls_;
    const EditSink edits_;
    int listener_ = 0;
    QHash<QString, QList<Bound>> bound_;
    std::map<std::string, std::function<void()>, std::less<>> actions_;
    QHash<QString, QList<Aspect>> elsewhere_;
};

}  // namespace corvane::ui
