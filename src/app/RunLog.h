// The console log of each run: a ConsoleLog opened when a run leaves idle and closed when
// it is back there, fed with the console as shown and the lines sent to the server.
//
// The run tells its phase listeners through the main thread's queue, but its console sinks
// at once, so a new run's banner reaches the sink before the listener hears of the start.
// What the sink is told while a run has begun and its log is not open yet is kept (with its
// time of arrival) and is the log's first text.
//
// Threads: the constructor, the destructor and current() on the main thread (where the run
// tells its listeners); consoleText and lineSent on whichever thread the run tells its
// sinks, without blocking. The events come on the log's own thread (see ConsoleLog).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "common/Mutex.h"
#include "common/PreferenceStore.h"
#include "console/ConsoleLog.h"
#include "console/LogFolder.h"
#include "console/WallClock.h"
#include "run/RunApi.h"

namespace corvane {

// The log of a run of the document at documentPath (empty for one never saved), under
// folder, within the limits the preferences consoleLogDays and consoleLogMegabytes give;
// off when noLog (the headless --no-log) is set.
ConsoleLogSettings runLogSettings(const PreferenceStore& preferences, std::string_view documentPath,
                                  std::string folder, bool noLog);

class RunLog final : public ConsoleSink {
  public:
    struct Seams {
        // Asked on the main thread at the start of each run, so a changed preference or a
        // document saved under a new name counts from the next run on.
        std::function<ConsoleLogSettings()> settingsForRun;
        // The run's phase as any thread reads it at that moment.
        std::function<RunPhase()> phaseNow;
    };
    RunLog(RunApi& run, Seams seams, Clock& clock, const WallClock& wall, ConsoleLogEvents events,
           LogFiles& files = systemLogFiles());
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    // Leaves the run, then waits for the logs still writing: their final flush at most.
    ~RunLog() override;

    void consoleText(std::string_view text, bool replaced) override;
    void lineSent(std::string_view line, const CommandSource& source) override;

    // The log of the run under way, or null: between runs, or with logging off.
    const ConsoleLog* current() const { return current_.get(); }

    // Text kept for a log not open yet, at most this much (the newest).
    static constexpr std::size_t earlyBytes = 256 * 1024;
    // What is kept now; any thread.
    std::size_t keptBytes() const;

  private:
    struct Early {
        std::int64_t time = 0;
        bool sent = false;
        std::string mark;
        std::string text;
    };

    void phaseChanged();
    void start();
    void stop();
    void forgetFinished();
    // The open log, or null after keeping the piece when a run has begun without one.
    std::shared_ptr<ConsoleLog> logOrKeep(bool sent, std::string_view text,
                                          const CommandSource* source);

    RunApi& run_;
    const Seams seams_;
    Clock& clock_;
    const WallClock& wall_;
    const ConsoleLogEvents events_;
    LogFiles& files_;

    // Guards shared_, early_ and started_; held to copy a pointer or move a piece, never
    // for I/O.
    mutable Mutex mutex_;
    std::shared_ptr<ConsoleLog> shared_ GUARDED_BY(mutex_);  // the sinks' copy of current_
    std::deque<Early> early_ GUARDED_BY(mutex_);
    std::size_t earlySize_ GUARDED_BY(mutex_) = 0;
    // The run's log is made, open or off: nothing more is kept for it.
    bool started_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<ConsoleLog> current_;  // main thread
    // Closed logs still writing their last lines; main thread. Dropped once finished, so
    // no thread ever waits for a flush but the destructor's.
    std::vector<std::shared_ptr<ConsoleLog>> closing_;
    int listener_ = 0;
};

}  // namespace corvane
