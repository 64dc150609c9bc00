#include "app/Controls.h"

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
    std::lock_guard lock(flushMutex_);
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Controls::removeListener(int id) {
    std::lock_guard lock(flushMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

Controls::Store::iterator Controls::find(Outlet o) {
    const Outlet name = canonicalOutlet(o);
    // The console writes the same control chunk after chunk: the last one found is tried
    // first. Entries are never removed, so the iterator stays valid.
    if (lastFound_ != store_.end() && lastFound_->first == name) return lastFound_;
    auto it = store_.find(name);
    if (it == store_.end()) it = store_.emplace(std::string(name), ControlState{}).first;
    lastFound_ = it;
    return it;
}

Controls::Store::const_iterator Controls::findConst(Outlet o) const {
    return store_.find(canonicalOutlet(o));
}

void Controls::publish(Store::iterator it, Aspect aspect) {
    const std::pair<std::string_view, Aspect> event{it->first, aspect};
    const std::pair<const char*, Aspect> key{it->first.data(), aspect};
    // As in find(): the same event again and again is looked up once.
    if (!lastRound_ || lastRoundKey_ != key) {
        lastRound_ = &pendingRound_.try_emplace(key, 0).first->second;
        lastRoundKey_ = key;
    }
    std::uint64_t& round = *lastRound_;
    if (round != round_) {
        round = round_;
        pending_.push_back(event);
    }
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
    // A listener that changes a control while it is told of another one gets its own
    // events from the loop below, not from a nested flush.
    static thread_local bool flushing = false;
    if (flushing) return;
    flushing = true;
    // One flush at a time, so listeners see events in the order they were published.
    std::lock_guard flushLock(flushMutex_);
    for (;;) {
        // The two lists trade places, so each keeps its storage from flush to flush.
        flushing_.clear();
        {
            std::lock_guard lock(mutex_);
            flushing_.swap(pending_);
            ++round_;
            flushPosted_ = false;
        }
        // Without listeners nothing can have published more from this thread meanwhile.
        if (flushing_.empty() || listeners_.empty()) break;
        for (const auto& [name, aspect] : flushing_) {
            for (const auto& entry : listeners_) entry.second(name, aspect);
        }
    }
    flushing = false;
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

std::size_t Controls::textLength(Outlet o) const {
    std::lock_guard lock(mutex_);
    auto it = findConst(o);
    return it == store_.end() ? 0 : it->second.text.size();
}

void Controls::update(Outlet o, const std::function<void(ControlState&)>& change,
                      std::initializer_list<Aspect> aspects) {
    bool flushNow = false;
    {
        std::lock_guard lock(mutex_);
        auto it = find(o);
        change(it->second);
        for (const Aspect a : aspects) publish(it, a);
        flushNow = !post_;
    }
    if (flushNow) flushEvents();
}

void Controls::setTextTap(Outlet o, TextTap tap) {
    std::lock_guard tapLock(tapMutex_);
    taps_.insert_or_assign(std::string(canonicalOutlet(o)), std::move(tap));
}

const Controls::TextTap* Controls::tapFor(Outlet o) const {
    if (taps_.empty()) return nullptr;
    const auto it = taps_.find(canonicalOutlet(o));
    return it == taps_.end() || !it->second ? nullptr : &it->second;
}

// The administrator's own edits are not published: that would rewrite the widget (and
// move its cursor) with the value it just delivered.
void Controls::setText(Outlet o, std::string value, Origin origin) {
    std::unique_lock tapLock(tapMutex_);
    if (const TextTap* tap = tapFor(o))
        (*tap)(value, true);
    else
        tapLock.unlock();
    update(
        o, [&](ControlState& s) { s.text = std::move(value); },
        origin == Origin::user ? std::initializer_list<Aspect>{}
                               : std::initializer_list<Aspect>{Aspect::text});
}

void Controls::appendText(Outlet o, std::string_view more) {
    std::unique_lock tapLock(tapMutex_);
    if (const TextTap* tap = tapFor(o))
        (*tap)(more, false);
    else
        tapLock.unlock();
    update(o, [&](ControlState& s) { s.text.append(more); }, {Aspect::text});
}

void Controls::appendTextCapped(Outlet o, std::string_view more, std::size_t cap) {
    std::unique_lock tapLock(tapMutex_);
    const TextTap* tap = tapFor(o);
    if (!tap) tapLock.unlock();
    // Written out instead of through update(): the console calls this once per chunk of
    // output, and the std::function that update() takes would allocate on every call.
    bool flushNow = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = find(o);
        std::string& text = it->second.text;
        const bool replace = text.size() > cap;
        if (tap) (*tap)(more, replace);
        if (replace) {
            text.assign(more);
        } else {
            text.append(more);
        }
        publish(it, Aspect::text);
        flushNow = !post_;
    }
    if (flushNow) flushEvents();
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
    std::unique_lock tapLock(tapMutex_);
    if (const TextTap* tap = tapFor(o))
        (*tap)(value, true);
    else
        tapLock.unlock();
    update(o,
           [&](ControlState& s) {
               s.text = std::move(value);
               s.colour = colour;
           },
           {Aspect::text, Aspect::colour});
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
