/*
 * Keeps widgets and the controls model in step, matching them by object name. bindTree() finds the
 * objects named after an outlet; bind() records each one, lets its adapter forward edits to the
 * model and run the action set for that name, and applies the model's current state. Later model
 * changes arrive through one listener, which hands them to the objects bound under that name.
 */
#include "frontends/qt/ControlBinder.h"

#include <QSignalBlocker>
#include <QWidget>
#include <set>

namespace corvane::ui {

namespace {

QString qname(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

std::set<QString> outletNames() {
    std::set<QString> names;
    for (const auto& info : allOutlets()) names.insert(qname(info.name));
    return names;
}

}  // namespace

ControlBinder::ControlBinder(Controls& controls, QObject* parent)
    : QObject(parent), controls_(controls), edits_{controls, this, [this](const QString& name) {
                                                       runAction(name);
                                                   }} {
    listener_ = controls_.addListener([this](Outlet o, Aspect a) { apply(qname(o), a); });
}

ControlBinder::~ControlBinder() {
    controls_.removeListener(listener_);
}

void ControlBinder::followElsewhere(Outlet outlet, Aspect aspect) {
    elsewhere_[qname(outlet)].append(aspect);
}

// A second call for the same outlet replaces the first action; the two do not add up.
void ControlBinder::setAction(Outlet outlet, std::function<void()> action) {
    actions_.insert_or_assign(std::string(outlet), std::move(action));
}

// The widget is looked up under its own object name and then matched by pointer, since several
// objects may share one name. A null, disabled or unlisted widget is left alone.
void ControlBinder::endEntry(QWidget* widget, const std::set<QString>& outlets) {
    if (!widget || !widget->isEnabled() || !outlets.count(widget->objectName())) return;
    for (const Bound& b : bound_.value(widget->objectName())) {
        if (b.object == widget) {
            b.adapter->endEntry(widget, widget->objectName(), edits_);
            return;
        }
    }
}

void ControlBinder::runAction(const QString& name) {
    const auto it = actions_.find(name.toStdString());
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
    const Bound bound{object, &adapterFor(object)};
    bound_[name].append(bound);
    bound.adapter->forwardEdits(object, name, edits_);
    // Applied here without asking elsewhere_, so even an aspect followed elsewhere gets its value
    // at binding from the binder.
    const ControlState state = controls_.state(name.toStdString());
    for (const Aspect a :
         {Aspect::text, Aspect::integer, Aspect::enabled, Aspect::colour, Aspect::title,
          Aspect::items, Aspect::rows, Aspect::selection, Aspect::animating, Aspect::visible}) {
        applyTo(bound, state, a);
    }
}

void ControlBinder::apply(const QString& name, Aspect aspect) {
    const auto it = bound_.constFind(name);
    if (it == bound_.constEnd()) return;
    // Before the state is copied: a console's text is large and changes often.
    if (elsewhere_.value(name).contains(aspect)) return;
    const ControlState state = controls_.state(name.toStdString());
    for (const Bound& b : *it) {
        // An object destroyed since binding has become a null QPointer; its entry stays in the
        // list and is passed over.
        if (b.object) applyTo(b, state, aspect);
    }
}

void ControlBinder::applyTo(const Bound& bound, const ControlState& state, Aspect aspect) {
    const QSignalBlocker blocker(bound.object);
    bound.adapter->apply(bound.object, state, aspect);
}

}  // namespace corvane::ui
