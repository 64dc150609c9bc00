#include "app/ConsoleSinks.h"

#include <algorithm>
#include <utility>

namespace corvane {

ConsoleSinks::List& ConsoleSinks::acquire() const {
    MutexLock lock(mutex_);
    // Counted under the lock: once replace() has swapped the list, nobody new takes the
    // old one, so its count only falls.
    list_->users.fetch_add(1, std::memory_order_relaxed);
    return *list_;
}

void ConsoleSinks::release(List& list) {
    if (list.users.fetch_sub(1, std::memory_order_release) == 1) list.users.notify_all();
}

void ConsoleSinks::replace(std::vector<ConsoleSink*> sinks) {
    auto fresh = std::make_shared<List>();
    fresh->sinks = std::move(sinks);
    std::shared_ptr<List> old;
    {
        MutexLock lock(mutex_);
        old = std::exchange(list_, std::move(fresh));
    }
    // A teller still running the old list may be inside a sink that is being removed.
    for (int users = old->users.load(std::memory_order_acquire); users != 0;
         users = old->users.load(std::memory_order_acquire)) {
        old->users.wait(users, std::memory_order_acquire);
    }
}

void ConsoleSinks::add(ConsoleSink* sink) {
    std::vector<ConsoleSink*> sinks;
    {
        MutexLock lock(mutex_);
        sinks = list_->sinks;
    }
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) sinks.push_back(sink);
    replace(std::move(sinks));
}

void ConsoleSinks::remove(ConsoleSink* sink) {
    std::vector<ConsoleSink*> sinks;
    {
        MutexLock lock(mutex_);
        sinks = list_->sinks;
    }
    std::erase(sinks, sink);
    replace(std::move(sinks));
}

bool ConsoleSinks::empty() const {
    MutexLock lock(mutex_);
    return list_->sinks.empty();
}

void ConsoleSinks::tellText(std::string_view text, bool replaced) {
    List& list = acquire();
    for (ConsoleSink* sink : list.sinks) sink->consoleText(text, replaced);
    release(list);
}

void ConsoleSinks::tellSent(std::string_view line, const CommandSource& source) {
    List& list = acquire();
    for (ConsoleSink* sink : list.sinks) sink->lineSent(line, source);
    release(list);
}

}  // namespace corvane
