// A trace of a scripted run as text lines, to be compared with a golden file: every write
// the controls model publishes, every console text and every line sent to the server, each
// with the virtual time at which it happened.
//
// The run's threads (main, supervision, console writer, restart timer) interleave, so two
// things make the trace the same from run to run. Time passes only once the main thread
// has nothing left to do (LockstepClock): whatever a thread posts to the main thread is
// done within the instant it was posted at. And within one instant the events of the other
// threads come before the main thread's, each side in its own order (Trace::text).
//
// Threads: the test's thread is the main thread; Trace::add and the clock from any thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FakePlatform.h"
#include "common/Clock.h"
#include "common/Mutex.h"
#include "model/Controls.h"

namespace corvane::test {

// Text as one trace line: line breaks and other control characters written as escapes.
inline std::string traceEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Virtual time that passes only when the main thread is idle: before a thread other than
// the main one lets time pass, it waits (real time, bounded) until nothing is posted to the
// main thread and the main thread is not running posted work or an action of the test.
class LockstepClock final : public Clock {
  public:
    explicit LockstepClock(FakePlatform& platform) : platform_(platform) {}

    TimePoint now() const override { return time_.now(); }
    void sleepFor(Duration d) override {
        settle();
        time_.advance(d);
    }
    bool waitFor(Duration d, std::condition_variable&, MutexLock& lock,
                 const std::function<bool()>& done) override {
        if (done()) return true;
        lock.unlock();
        settle();
        lock.lock();
        // What the main thread did meanwhile may have ended the wait before any time passed.
        if (done()) return true;
        lock.unlock();
        time_.advance(d);
        lock.lock();
        return done();
    }
    double seconds() const { return time_.elapsed().count(); }

    // The main thread is running something of the test's (or not any more).
    void setMainBusy(bool busy) { mainBusy_ = busy; }
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

  private:
    void settle() const {
        if (onMainThread()) return;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (platform_.postedCount() > 0 || mainBusy_) {
            if (std::chrono::steady_clock::now() > giveUp) return;  // the trace will differ
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    FakePlatform& platform_;
    VirtualClock time_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::atomic<bool> mainBusy_{false};
};

class Trace {
  public:
    explicit Trace(LockstepClock& clock) : clock_(clock) {}

    // An event now, on the calling thread.
    void add(std::string what) {
        const bool main = clock_.onMainThread();
        std::lock_guard lock(mutex_);
        events_.push_back({clock_.seconds(), main, events_.size(), std::move(what)});
    }
    // An event whose time is not the run's (an attached run's, over a real connection).
    void addUntimed(std::string what) {
        std::lock_guard lock(mutex_);
        events_.push_back({-1, true, events_.size(), std::move(what)});
    }

    // Ordered by time; within one instant the other threads' events first, then the main
    // thread's, each in the order they were added.
    std::string text() const {
        std::vector<Event> sorted;
        {
            std::lock_guard lock(mutex_);
            sorted = events_;
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
            if (a.at != b.at) return a.at < b.at;
            return a.main < b.main;
        });
        std::string out;
        for (const Event& e : sorted) {
            char stamp[32];
            if (e.at < 0) {
                std::snprintf(stamp, sizeof stamp, "%9s %s ", "-", e.main ? "main " : "other");
            } else {
                std::snprintf(stamp, sizeof stamp, "%9.3f %s ", e.at, e.main ? "main " : "other");
            }
            out += stamp + e.what + "\n";
        }
        return out;
    }

  private:
    struct Event {
        double at;
        bool main;
        std::size_t order;
        std::string what;
    };
    LockstepClock& clock_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

inline const char* aspectName(Aspect aspect) {
    switch (aspect) {
        case Aspect::text:
            return "text";
        case Aspect::integer:
            return "integer";
        case Aspect::enabled:
            return "enabled";
        case Aspect::colour:
            return "colour";
        case Aspect::visible:
            return "visible";
        case Aspect::title:
            return "title";
        case Aspect::items:
            return "items";
        case Aspect::rows:
            return "rows";
        case Aspect::selection:
            return "selection";
        case Aspect::animating:
            return "animating";
    }
    return "?";
}

inline const char* colourName(TextColour colour) {
    switch (colour) {
        case TextColour::black:
            return "black";
        case TextColour::red:
            return "red";
        case TextColour::blue:
            return "blue";
    }
    return "?";
}

// One published change as a trace line: the outlet, the aspect and its value as the model
// holds it when it tells its listeners.
inline std::string describeChange(Outlet o, Aspect aspect, const ControlState& s) {
    std::string value;
    switch (aspect) {
        case Aspect::text:
            value = '"' + traceEscaped(s.text) + '"';
            break;
        case Aspect::integer:
            value = std::to_string(s.integer);
            break;
        case Aspect::enabled:
            value = s.enabled ? "on" : "off";
            break;
        case Aspect::colour:
            value = colourName(s.colour);
            break;
        case Aspect::visible:
            value = s.visible ? "shown" : "hidden";
            break;
        case Aspect::title:
            value = '"' + traceEscaped(s.title) + '"';
            break;
        case Aspect::items:
            for (const std::string& item : s.items) value += "[" + traceEscaped(item) + "]";
            break;
        case Aspect::rows:
            for (const auto& row : s.rows) {
                value += "{";
                for (std::size_t i = 0; i < row.size(); ++i)
                    value += (i ? "|" : "") + traceEscaped(row[i]);
                value += "}";
            }
            break;
        case Aspect::selection:
            for (const int row : s.selection) value += "[" + std::to_string(row) + "]";
            break;
        case Aspect::animating:
            value = s.animating ? "spinning" : "still";
            break;
    }
    return "outlet " + std::string(o) + " " + aspectName(aspect) + " " + value;
}

// The golden file's text, or empty when it is missing.
inline std::string readGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool writeGolden(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// The lines of expected and actual around their first difference, as a unified diff
// ("-" expected, "+" actual) with three lines of context; empty when they are the same.
inline std::string traceDiff(const std::string& expected, const std::string& actual) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const std::vector<std::string> a = lines(expected), b = lines(actual);
    if (a == b && expected == actual) return {};
    std::size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
    std::size_t tailA = a.size(), tailB = b.size();
    while (tailA > first && tailB > first && a[tailA - 1] == b[tailB - 1]) --tailA, --tailB;
    // At most 40 lines of each side: the first differences are what matter.
    const std::size_t shownA = std::min<std::size_t>(tailA - first, 40);
    const std::size_t shownB = std::min<std::size_t>(tailB - first, 40);
    const std::size_t from = first >= 3 ? first - 3 : 0;
    std::string out = "--- expected\n+++ actual\n@@ -" + std::to_string(from + 1) + " +" +
                      std::to_string(from + 1) + " @@\n";
    for (std::size_t i = from; i < first; ++i) out += " " + a[i] + "\n";
    for (std::size_t i = 0; i < shownA; ++i) out += "-" + a[first + i] + "\n";
    if (shownA < tailA - first)
        out += "-... (" + std::to_string(tailA - first - shownA) + " more)\n";
    for (std::size_t i = 0; i < shownB; ++i) out += "+" + b[first + i] + "\n";
    if (shownB < tailB - first)
        out += "+... (" + std::to_string(tailB - first - shownB) + " more)\n";
    for (std::size_t i = tailA; i < std::min(a.size(), tailA + 3); ++i) out += " " + a[i] + "\n";
    return out;
}

// Compares the trace with its golden file in the folder given, or rewrites the file when
// CORVANE_TRACE_UPDATE=1.
inline void expectGolden(const std::string& folder, const std::string& name,
                         const std::string& trace) {
    const std::string path = folder + "/" + name + ".trace";
    const char* update = std::getenv("CORVANE_TRACE_UPDATE");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(writeGolden(path, trace)) << path;
        return;
    }
    const std::string golden = readGolden(path);
    ASSERT_FALSE(golden.empty()) << path << " is missing: CORVANE_TRACE_UPDATE=1 writes it";
    const std::string diff = traceDiff(golden, trace);
    EXPECT_TRUE(diff.empty()) << path << " differs:\n" << diff;
}

}  // namespace corvane::test
