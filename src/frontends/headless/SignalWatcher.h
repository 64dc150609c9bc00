// Watches for the signals that ask the headless program to end (SIGINT, SIGTERM, SIGHUP)
// on a thread of its own, through a signalfd: the signals must be blocked in every thread
// (quitSignals(), before any thread starts). The destructor wakes the thread and joins it.
//
// Threads: made and destroyed on the main thread; told on the watcher's thread, with the
// signal's name ("SIGTERM").
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

#include "common/UniqueFd.h"

namespace corvane::headless {

// The signals that ask the program to end.
sigset_t quitSignals();

class SignalWatcher {
  public:
    using Told = std::function<void(const char* signalName)>;
    explicit SignalWatcher(Told told);
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    ~SignalWatcher();

  private:
    void watch();

    Told told_;
    UniqueFd signals_, wake_;
    std::thread thread_;
};

}  // namespace corvane::headless
