#include "model/Controls.h"

#include <type_traits>

namespace corvane {

namespace {
// What the getters answer for an outlet without an entry; reading does not create one.
const ControlState emptyState{};
}

Controls::Controls(PostToMain post) : post_(std::move(post)) {
    store_.reserve(allOutlets().size());
    for (const auto& info : allOutlets()) store_.try_emplace(std::string(info.name));
    // Windows other than the main window start hidden.
    for (const auto& info : allOutlets()) {
        if (info.kind == OutletKind::window && info.name != outlet::mainWindow) {
            // Set directly, without an event, as no listener can exist yet.
            store_.find(info.name)->second.state.visible = false;
        }
    }
}

// Posted flushes hold their own reference to this flag, so one that runs after destruction sees
// false and does not touch the object.
Controls::~Controls() {
    *alive_ = false;
}

int Controls::addListener(Listener listener) {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex_);
    const int id = nextListenerId_++;
    auto listeners = std::make_shared<Listeners>(*listeners_);
    auto entry = std::make_shared<ListenerEntry>();
    entry->id = id;
    entry->fn = std::move(listener);
    listeners->push_back(std::move(entry));
    listeners_ = std::move(listeners);
    return id;
}

void Controls::removeListener(int id) {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex_);
    auto listeners = std::make_shared<Listeners>(*listeners_);
    std::erase_if(*listeners, [id](const auto& entry) {
        if (entry->id != id) return false;
        entry->removed = true;  // a flush under way skips it from now on
        return true;
    });
    listeners_ = std::move(listeners);
}

// Needs mutex_ held, as it writes recent_ and may add to the store. An unknown outlet gets an
// entry here, so setters work for it too.
Controls::Store::value_type& Controls::find(Outlet o) {
    if (recent_ && recent_->first == o) return *recent_;
    const Outlet name = canonicalOutlet(o);
    auto it = store_.find(name);
    if (it == store_.end()) it = store_.try_emplace(std::string(name)).first;
    recent_ = &*it;
    return *it;
}

const Controls::Entry* Controls::findConst(Outlet o) const {
    if (recent_ && recent_->first == o) return &recent_->second;
    const auto it = store_.find(canonicalOutlet(o));
    if (it == store_.end()) return nullptr;
    // Even a const read writes this shared shortcut, which is why the getters must hold the lock
    // as well. A miss leaves it unchanged.
    recent_ = const_cast<Store::value_type*>(&*it);
    return &it->second;
}

bool Controls::publish(Store::value_type& control, Aspect aspect) {
    const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(aspect));
    if ((control.second.pending & bit) == 0) {
        control.second.pending |= bit;
        pending_.push_back({&control, aspect});
    }
    if (flushPosted_) return false;
    flushPosted_ = true;
    return post_ != nullptr;
}

void Controls::postFlush() {
    post_([this, alive = alive_] {
        if (*alive) flushEvents();
    });
}

std::size_t Controls::pendingEventCount() const {
    MutexLock lock(mutex_);
    return pending_.size();
}

// The bits must go together with the queue: one left set would make publish() skip that aspect
// from then on.
void Controls::dropPending() {
    for (const Pending& e : pending_) {
        e.control->second.pending &=
            static_cast<std::uint16_t>(~(1u << static_cast<unsigned>(e.aspect)));
    }
    pending_.clear();
    flushPosted_ = false;
}

void Controls::flushEvents() {
    if (post_) CORVANE_ASSERT_MAIN_THREAD();
    // One thread tells the listeners at a time, so they see events in the order they were
    // published; a flush that finds one under way leaves its events to it (a listener that
    // changes a control gets those events from the loop below, not from a nested flush).
    MutexLock lock(mutex_);
    if (flushing_) return;
    flushing_ = true;
    for (;;) {
        if (pending_.empty() || listeners_->empty()) {
            dropPending();
            break;
        }
        std::vector<Pending> events;
        events.swap(flushed_);  // empty, with the storage of the last round
        events.swap(pending_);
        for (const Pending& e : events) {
            e.control->second.pending &=
                static_cast<std::uint16_t>(~(1u << static_cast<unsigned>(e.aspect)));
        }
        flushPosted_ = false;
        const std::shared_ptr<const Listeners> listeners = listeners_;
        lock.unlock();
        // Entries of the store are never erased, so the names stay valid.
        for (const Pending& e : events) {
            const Outlet name = e.control->first;
            for (const auto& entry : *listeners) {
                if (!entry->removed) entry->fn(name, e.aspect);
            }
        }
        events.clear();
        lock.lock();
        flushed_ = std::move(events);
    }
    flushing_ = false;
}

ControlState Controls::state(Outlet o) const {
    MutexLock lock(mutex_);
    const Entry* e = findConst(o);
    return e ? e->state : emptyState;
}

#define CORVANE_GETTER(type, name)                  \
    type Controls::name(Outlet o) const {           \
        MutexLock lock(mutex_);                     \
        const Entry* e = findConst(o);              \
        return e ? e->state.name : emptyState.name; \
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
    // A null tap removes the tap step at compile time, so a text changed through update() reaches
    // listeners but no tap.
    change(o, fn, aspects, nullptr);
}

template <class Change, class Tap>
void Controls::change(Outlet o, const Change& fn, std::initializer_list<Aspect> aspects,
                      const Tap& tap) {
    bool flushNow = false;
    bool tapped = false;
    bool postNow = false;
    {
        MutexLock lock(mutex_);
        auto& control = find(o);
        Entry& entry = control.second;
        if constexpr (!std::is_null_pointer_v<Tap>) {
            if (entry.tap) {
                TapEvent event{entry.tap, {}, false};
                tap(event, entry.state);
                tapEvents_.push_back(std::move(event));
                tapped = true;
            }
        }
        fn(entry.state);
        for (const Aspect a : aspects) postNow = publish(control, a) || postNow;
        if (!post_) {
            // Without a main thread to post to, events are told at once: to nobody, when
            // no one listens, so they are dropped here instead of in a flush.
            flushNow = flushing_ || !listeners_->empty();
            if (!flushNow) dropPending();
        }
    }
    // The poster takes the front end's own locks, so it is called with none of ours held.
    if (postNow) postFlush();
    if (tapped) tellTaps();
    if (flushNow) flushEvents();
}

void Controls::tellTaps() {
    MutexLock lock(mutex_);
    if (tapping_) return;  // that thread tells ours too, after its own
    tapping_ = true;
    while (!tapEvents_.empty()) {
        std::vector<TapEvent> events;
        events.swap(tappedEvents_);  // empty, with the storage of the last round
        events.swap(tapEvents_);
        lock.unlock();
        for (const TapEvent& e : events) (*e.tap)(e.text, e.replaced);
        events.clear();
        lock.lock();
        if (tappedEvents_.capacity() < events.capacity()) tappedEvents_.swap(events);
    }
    tapping_ = false;
}

void Controls::setTextTap(Outlet o, TextTap tap) {
    MutexLock lock(mutex_);
    find(o).second.tap = tap ? std::make_shared<const TextTap>(std::move(tap)) : nullptr;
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

// The cap is tested before the new text is added, so the result can exceed it. With a cap of 10, 8
// characters plus 5 become 13, and the next 4 then replace them all, leaving 4.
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
            // The same test as in the change above, made on the state before it, so the tap learns
            // whether the old text was discarded.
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

// Both fields change under one lock, so no reader of the state sees the new text with the old
// colour.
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

// Stores the rows as given, without checking them against the rows of the table; readers must do
// that.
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
