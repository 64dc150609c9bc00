// Binds widgets to the controls model by object name: the administrator's edits go to the
// model (and trigger the control's action), the model's changes come back to the widget
// with its signals blocked, so the program's own writes never look like edits.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "model/Controls.h"

class QWidget;
class QAction;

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

    // Brings every bound widget up to date with the model.
    void refreshAll();

    QObject* objectFor(Outlet outlet) const;

  private:
    void bind(QObject* object);
    void apply(const QString& name, Aspect aspect);
    void applyTo(QObject* object, const ControlState& state, Aspect aspect);
    void runAction(const QString& name);

    Controls& controls_;
    int listener_ = 0;
    QHash<QString, QList<QPointer<QObject>>> bound_;
    std::map<std::string, std::function<void()>, std::less<>> actions_;
};

}  // namespace corvane::ui
