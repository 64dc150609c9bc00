#include "model/Controls.h"

namespace corvane {

namespace {
const ControlState emptyState{};
}

Controls::Controls(PostToMain post) : post_(std::move(post)) {
    for (const auto& info : allOutlets()) store_.emplace(std::string(info.name), ControlState{});
    // Windows other than the main window start hidden.
    for (const auto& info : allOutlets()) {
        if (info.kind == OutletKind::window && info.name != outlet::mainWindow) {
            store_.find(info.name)->second.visible = false;
        }
    }
}

Controls::~Controls() {
    *alive_ = false;
}

int Controls::addListener(Listener listener) {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(mutex_);
    const int id = nextListenerId_++;
    listeners_.push_back(std::make_shared<ListenerEntry>(ListenerEntry{id, std::move(listener)}));
    return id;
}

void Controls::removeListener(int id) {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) {
        if (entry->id != id) return false;
        entry->removed = true;  // a flush under way skips it from now on
        return true;
    });
}

Controls::Store::iterator Controls::find(Outlet o) {
    const Outlet name = canonicalOutlet(o);
    auto it = store_.find(name);
    if (it == store_.end()) it = store_.emplace(std::string(name), ControlState{}).first;
    return it;
}

Controls::Store::const_iterator Controls::findConst(Outlet o) const {
    return store_.find(canonicalOutlet(o));
}

void Controls::publish(Store::iterator it, Aspect aspect) {
    const std::pair<std::string_view, Aspect> event{it->first, aspect};
    if (pendingSet_.insert(event).second) pending_.push_back(event);
    if (flushPosted_) return;
    flushPosted_ = true;
    if (post_) {
        post_([this, alive = alive_] {
            if (*alive) flushEvents();
        });
    }
}

std::size_t Controls::pendingEventCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void Controls::flushEvents() {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    // One thread tells the listeners at a time, so they see events in the order they were
    // published; a flush that finds one under way leaves its events to it (a listener that
    // changes a control gets those events from the loop below, not from a nested flush).
    std::unique_lock lock(mutex_);
    if (flushing_) return;
    flushing_ = true;
    for (;;) {
        std::vector<std::pair<std::string_view, Aspect>> events;
        events.swap(pending_);
        pendingSet_.clear();
        flushPosted_ = false;
        if (events.empty()) break;
        const std::vector<std::shared_ptr<ListenerEntry>> listeners = listeners_;
        lock.unlock();
        for (const auto& [name, aspect] : events) {
            for (const auto& entry : listeners) {
                bool removed;
                {
                    std::lock_guard check(mutex_);
                    removed = entry->removed;
                }
                if (!removed) entry->fn(name, aspect);
            }
        }
        lock.lock();
    }
    flushing_ = false;
}

ControlState Controls::state(Outlet o) const {
    std::lock_guard lock(mutex_);
    auto it = findConst(o);
    return it == store_.end() ? emptyState : it->second;
}

#define CORVANE_GETTER(type, name)                                     \
    type Controls::name(Outlet o) const {                              \
        std::lock_guard lock(mutex_);                                  \
        auto it = findConst(o);                                        \
        return it == store_.end() ? emptyState.name : it->second.name; \
    }
CORVANE_GETTER(std::string, text)
CORVANE_GETTER(int, integer)
CORVANE_GETTER(bool, enabled)
CORVANE_GETTER(TextColour, colour)
CORVANE_GETTER(bool, visible)
CORVANE_GETTER(std::string, title)
CORVANE_GETTER(std::vector<std::string>, items)
CORVANE_GETTER(std::vector<std::vector<std::string>>, rows)
CORVANE_GETTER(std::vector<int>, selection)
CORVANE_GETTER(bool, animating)
#undef CORVANE_GETTER

void Controls::update(Outlet o, const std::function<void(ControlState&)>& fn,
                      std::initializer_list<Aspect> aspects) {
    change(o, fn, aspects, {});
}

void Controls::change(Outlet o, const std::function<void(ControlState&)>& fn,
                      std::initializer_list<Aspect> aspects,
                      const std::function<void(TapEvent&, const ControlState&)>& tap) {
    bool flushNow = false;
    bool tapped = false;
    {
        std::lock_guard lock(mutex_);
        auto it = find(o);
        if (tap) {
            if (const auto t = taps_.find(it->first); t != taps_.end()) {
                TapEvent event{t->second, {}, false};
                tap(event, it->second);
                tapEvents_.push_back(std::move(event));
                tapped = true;
            }
        }
        fn(it->second);
        for (const Aspect a : aspects) publish(it, a);
        flushNow = !post_;
    }
    if (tapped) tellTaps();
    if (flushNow) flushEvents();
}

void Controls::tellTaps() {
    std::unique_lock lock(mutex_);
    if (tapping_) return;  // that thread tells ours too, after its own
    tapping_ = true;
    while (!tapEvents_.empty()) {
        std::vector<TapEvent> events;
        events.swap(tapEvents_);
        lock.unlock();
        for (const TapEvent& e : events) (*e.tap)(e.text, e.replaced);
        lock.lock();
    }
    tapping_ = false;
}

void Controls::setTextTap(Outlet o, TextTap tap) {
    std::lock_guard lock(mutex_);
    const std::string name(canonicalOutlet(o));
    if (tap) {
        taps_.insert_or_assign(name, std::make_shared<const TextTap>(std::move(tap)));
    } else {
        taps_.erase(name);
    }
}

// The administrator's own edits are not published: that would rewrite the widget (and
// move its cursor) with the value it just delivered.
void Controls::setText(Outlet o, std::string value, Origin origin) {
    change(
        o, [&](ControlState& s) { s.text = std::move(value); },
        origin == Origin::user ? std::initializer_list<Aspect>{}
                               : std::initializer_list<Aspect>{Aspect::text},
        [&](TapEvent& e, const ControlState&) {
            e.text = value;
            e.replaced = true;
        });
}

void Controls::appendText(Outlet o, std::string_view more) {
    change(
        o, [&](ControlState& s) { s.text.append(more); }, {Aspect::text},
        [&](TapEvent& e, const ControlState&) { e.text = std::string(more); });
}

void Controls::appendTextCapped(Outlet o, std::string_view more, std::size_t cap) {
    change(
        o,
        [&](ControlState& s) {
            // assign keeps the text's storage, so a console fed chunk by chunk stops
            // allocating once it has grown.
            if (s.text.size() > cap) {
                s.text.assign(more);
            } else {
                s.text.append(more);
            }
        },
        {Aspect::text},
        [&](TapEvent& e, const ControlState& before) {
            e.text = std::string(more);
            e.replaced = before.text.size() > cap;
        });
}

void Controls::setInteger(Outlet o, int value, Origin origin) {
    update(
        o, [&](ControlState& s) { s.integer = value; },
        origin == Origin::user ? std::initializer_list<Aspect>{}
                               : std::initializer_list<Aspect>{Aspect::integer});
}

void Controls::setEnabled(Outlet o, bool value) {
    update(o, [&](ControlState& s) { s.enabled = value; }, {Aspect::enabled});
}

void Controls::setColour(Outlet o, TextColour value) {
    update(o, [&](ControlState& s) { s.colour = value; }, {Aspect::colour});
}

void Controls::setTextAndColour(Outlet o, std::string value, TextColour colour) {
    change(
        o,
        [&](ControlState& s) {
            s.text = std::move(value);
            s.colour = colour;
        },
        {Aspect::text, Aspect::colour},
        [&](TapEvent& e, const ControlState&) {
            e.text = value;
            e.replaced = true;
        });
}

void Controls::setVisible(Outlet o, bool value) {
    update(o, [&](ControlState& s) { s.visible = value; }, {Aspect::visible});
}

void Controls::setTitle(Outlet o, std::string value) {
    update(o, [&](ControlState& s) { s.title = std::move(value); }, {Aspect::title});
}

void Controls::setItems(Outlet o, std::vector<std::string> value) {
    update(o, [&](ControlState& s) { s.items = std::move(value); }, {Aspect::items});
}

void Controls::setRows(Outlet o, std::vector<std::vector<std::string>> value) {
    update(o, [&](ControlState& s) { s.rows = std::move(value); }, {Aspect::rows});
}

void Controls::setSelection(Outlet o, std::vector<int> value, Origin origin) {
    update(
        o, [&](ControlState& s) { s.selection = std::move(value); },
        origin == Origin::user ? std::initializer_list<Aspect>{}
                               : std::initializer_list<Aspect>{Aspect::selection});
}

void Controls::setAnimating(Outlet o, bool value) {
    update(o, [&](ControlState& s) { s.animating = value; }, {Aspect::animating});
}

}  // namespace corvane
