// The controls model: the one truth about every control's value, enabled state, colour,
// visibility and selection. Readable and writable from any thread; every change made by
// the program is published to the front end on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Mutex.h"
#include "common/ThreadCheck.h"
#include "model/Outlets.h"

namespace corvane {

enum class TextColour : std::uint8_t { black, red, blue };

enum class Aspect : std::uint8_t {
    text,     // a field's or label's text, a pop-up's selected title
    integer,  // a slider's position, a check box's state, a pop-up's selected index
    enabled,
    colour,     // text colour of a status line or label
    visible,    // windows, panels
    title,      // a window's title, a table column's header
    items,      // a pop-up's entries
    rows,       // a table's rows
    selection,  // a table's selected rows
    animating,  // a spinner
};

struct ControlState {
    std::string text;
    int integer = 0;
    bool enabled = true;
    TextColour colour = TextColour::black;
    bool visible = true;
    std::string title;
    std::vector<std::string> items;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> selection;
    bool animating = false;
};

// Who made a change. The administrator's own edits reach the model from the widget that
// shows them, so they are not published back to it.
enum class Origin : std::uint8_t { program, user };

class Controls {
  public:
    using PostToMain = std::function<void(std::function<void()>)>;
    using Listener = std::function<void(Outlet, Aspect)>;

    // post hands a function to the main thread; without one, listeners run at once.
    explicit Controls(PostToMain post = {});
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    // Listeners run on the main thread, after the change, and read the current state; no
    // lock of the model is held while they run. The answer identifies the listener for
    // removeListener, which its owner calls on the main thread before it goes away.
    int addListener(Listener listener);
    void removeListener(int id);
    ~Controls();

    ControlState state(Outlet o) const;

    std::string text(Outlet o) const;
    int integer(Outlet o) const;
    bool enabled(Outlet o) const;
    TextColour colour(Outlet o) const;
    bool visible(Outlet o) const;
    std::string title(Outlet o) const;
    std::vector<std::string> items(Outlet o) const;
    std::vector<std::vector<std::string>> rows(Outlet o) const;
    std::vector<int> selection(Outlet o) const;
    bool animating(Outlet o) const;

    void setText(Outlet o, std::string value, Origin origin = Origin::program);
    void appendText(Outlet o, std::string_view more);
    // Appends while the text holds at most cap characters, and replaces it by more once it
    // holds more: a bounded console that never has to trim.
    void appendTextCapped(Outlet o, std::string_view more, std::size_t cap);
    void setInteger(Outlet o, int value, Origin origin = Origin::program);
    void setEnabled(Outlet o, bool value);
    void setTextAndColour(Outlet o, std::string value, TextColour colour);
    void setVisible(Outlet o, bool value);
    void setTitle(Outlet o, std::string value);
    void setItems(Outlet o, std::vector<std::string> value);
    void setRows(Outlet o, std::vector<std::vector<std::string>> value);
    void setSelection(Outlet o, std::vector<int> value, Origin origin = Origin::program);
    void setAnimating(Outlet o, bool value);

    // Changes one control's state under the model's lock and publishes the aspects given.
    void update(Outlet o, const std::function<void(ControlState&)>& change,
                std::initializer_list<Aspect> aspects);

    // Runs the published events that are waiting; the front end's posted flush calls it.
    void flushEvents();
    // Published events not yet flushed; one per control and aspect at most.
    std::size_t pendingEventCount() const;

    // Told of every text written to the outlet by setText or setTextAndColour (replaced)
    // or appendText and appendTextCapped, in the order of the writes, on a writer's thread,
    // after the write and with no lock of the model held: a writer that finds another one
    // telling the tap leaves its text to that one. A tap must not wait for long, since the
    // writer telling it waits for it. One tap per outlet.
    using TextTap = std::function<void(std::string_view text, bool replaced)>;
    void setTextTap(Outlet o, TextTap tap);

  private:
    using TapPtr = std::shared_ptr<const TextTap>;
    struct Entry {
        ControlState state;
        TapPtr tap;
        std::uint16_t pending = 0;  // one bit per Aspect published and not yet flushed
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    // Hashed: console output looks up its control once per chunk, and a sorted map's
    // string comparisons cost more than the rest of the bookkeeping.
    using Store = std::unordered_map<std::string, Entry, NameHash, std::equal_to<>>;
    Store::value_type& find(Outlet o) REQUIRES(mutex_);  // creates the entry when new
    const Entry* findConst(Outlet o) const REQUIRES(mutex_);
    // Under mutex_; answers whether the caller is to post a flush once it has let go of it.
    bool publish(Store::value_type& control, Aspect aspect) REQUIRES(mutex_);
    void postFlush() EXCLUDES(mutex_);
    void dropPending() REQUIRES(mutex_);

    struct ListenerEntry {
        int id;
        Listener fn;
        std::atomic<bool> removed{false};  // a flush under way skips it from then on
    };
    using Listeners = std::vector<std::shared_ptr<ListenerEntry>>;
    struct Pending {
        Store::value_type* control;
        Aspect aspect;
    };
    struct TapEvent {
        TapPtr tap;
        std::string text;
        bool replaced;
    };
    // Changes one control under mutex_; a tapped text write also queues its tap event there,
    // so the events keep the order of the writes.
    template <class Change, class Tap>
    void change(Outlet o, const Change& fn, std::initializer_list<Aspect> aspects, const Tap& tap)
        EXCLUDES(mutex_);
    void tellTaps() EXCLUDES(mutex_);

    PostToMain post_;
    // With a poster, the thread that made the model is the main thread its listeners are
    // told on (and added and removed on); without one they are told at once, anywhere.
    ThreadAffinity mainThread_;
    mutable Mutex mutex_;
    Store store_ GUARDED_BY(mutex_);
    // The control looked up last: console output names the same one chunk after chunk.
    mutable Store::value_type* recent_ GUARDED_BY(mutex_) = nullptr;
    std::vector<Pending> pending_ GUARDED_BY(mutex_);
    // The storage of the last flush's events, kept for the next.
    std::vector<Pending> flushed_ GUARDED_BY(mutex_);
    bool flushPosted_ GUARDED_BY(mutex_) = false;
    bool flushing_ GUARDED_BY(mutex_) = false;  // a thread is telling the listeners
    // Replaced, never changed, when a listener comes or goes: a flush takes it as it is.
    std::shared_ptr<const Listeners> listeners_ GUARDED_BY(mutex_) =
        std::make_shared<const Listeners>();
    int nextListenerId_ GUARDED_BY(mutex_) = 1;
    // Cleared by the destructor: a flush already posted to the main thread finds it so and
    // does nothing, instead of reaching a model that is gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<TapEvent> tapEvents_ GUARDED_BY(mutex_);
    // The storage of the last round of taps.
    std::vector<TapEvent> tappedEvents_ GUARDED_BY(mutex_);
    bool tapping_ GUARDED_BY(mutex_) = false;  // a thread is telling the taps
};

}  // namespace corvane
