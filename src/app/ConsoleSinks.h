// The console sinks of a run: a copy-on-write list, so that telling them takes no lock
// while they run and the console's hot path pays one short lock to take the list.
//
// Threads: add and remove on the main thread; the tell functions on any thread (the
// console's writers), never while a lock of the caller's is held. remove() returns only
// once no call to that sink is still under way, so its owner may go away right after.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "common/Mutex.h"
#include "run/RunApi.h"

namespace corvane {

class ConsoleSinks {
  public:
    ConsoleSinks() = default;
    ConsoleSinks(const ConsoleSinks&) = delete;
    ConsoleSinks& operator=(const ConsoleSinks&) = delete;

    void add(ConsoleSink* sink);
    void remove(ConsoleSink* sink);
    bool empty() const;

    void tellText(std::string_view text, bool replaced);
    void tellSent(std::string_view line, const CommandSource& source);

  private:
    struct List {
        std::vector<ConsoleSink*> sinks;
        // Tellers that took this list and have not finished with it.
        std::atomic<int> users{0};
    };
    // The current list, counted as used; the caller ends its use with release(). The list
    // stays alive meanwhile: replace() waits for its users before it lets it go.
    List& acquire() const;
    static void release(List& list);
    void replace(std::vector<ConsoleSink*> sinks);

    mutable Mutex mutex_;  // guards the pointer only, never held while a sink runs
    std::shared_ptr<List> list_ GUARDED_BY(mutex_) = std::make_shared<List>();
};

}  // namespace corvane
