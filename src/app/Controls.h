// The controls model: the one truth about every control's value, enabled state, colour,
// visibility and selection. Readable and writable from any thread; every change made by
// the program is published to the front end on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/Outlets.h"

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

    // Listeners run on the main thread, after the change, and read the current state. The
    // answer identifies the listener for removeListener, which its owner calls before it
    // goes away.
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
    std::size_t textLength(Outlet o) const;

    void setText(Outlet o, std::string value, Origin origin = Origin::program);
    void appendText(Outlet o, std::string_view more);
    // Appends while the text holds at most cap characters, and replaces it by more once it
    // holds more: a bounded console that never has to trim. The text keeps its storage
    // either way, so a console fed chunk by chunk stops allocating once it has grown.
    void appendTextCapped(Outlet o, std::string_view more, std::size_t cap);
    void setInteger(Outlet o, int value, Origin origin = Origin::program);
    void setEnabled(Outlet o, bool value);
    void setColour(Outlet o, TextColour value);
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

    // Told at once, on the writer's thread and in the order of the writes, of every text
    // written to the outlet by setText or setTextAndColour (replaced) or appendText and
    // appendTextCapped. A slow tap holds back the writers: the headless console uses it to
    // pass the server's back-pressure on to its own output. One tap per outlet.
    using TextTap = std::function<void(std::string_view text, bool replaced)>;
    void setTextTap(Outlet o, TextTap tap);

  private:
    // Names ordered by length first: most comparisons of a look-up end at the lengths,
    // without comparing characters. Nothing walks the store in order.
    struct ByLengthThenText {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    using Store = std::map<std::string, ControlState, ByLengthThenText>;
    Store::iterator find(Outlet o);  // under mutex_; creates the entry when new
    Store::const_iterator findConst(Outlet o) const;
    void publish(Store::iterator it, Aspect aspect);  // under mutex_

    PostToMain post_;
    mutable std::mutex mutex_;
    Store store_;
    std::vector<std::pair<std::string_view, Aspect>> pending_;
    // Every control and aspect ever published, by the address of the control's name in
    // the store, with the flush round it last waited for: pending while that round is the
    // current one. A flush moves to the next round, so nothing is freed or allocated
    // again once each event has been seen.
    std::map<std::pair<const char*, Aspect>, std::uint64_t> pendingRound_;
    std::uint64_t round_ = 1;
    Store::iterator lastFound_ = store_.end();  // under mutex_, as is what follows
    std::pair<const char*, Aspect> lastRoundKey_{};
    std::uint64_t* lastRound_ = nullptr;
    std::vector<std::pair<std::string_view, Aspect>> flushing_;  // under flushMutex_
    bool flushPosted_ = false;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
    // Cleared by the destructor: a flush already posted to the main thread finds it so and
    // does nothing, instead of reaching a model that is gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex flushMutex_;
    std::mutex tapMutex_;  // taken before mutex_, so taps see the writes in order
    std::map<std::string, TextTap, std::less<>> taps_;
    const TextTap* tapFor(Outlet o) const;  // under tapMutex_
};

}  // namespace corvane
