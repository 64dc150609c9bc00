// The console log of each run: a ConsoleLog opened when a run leaves idle and closed when
// it is back there, fed with the console as shown and the lines sent to the server.
//
// Threads: the constructor, the destructor and the readers on the main thread (where the
// run tells its listeners); consoleText and lineSent on whichever thread the run tells its
// sinks, without blocking. The events come on the log's own thread (see ConsoleLog).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/RunApi.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "server/ConsoleLog.h"
#include "server/LogFolder.h"
#include "server/WallClock.h"

namespace corvane {

// The log of a run of the document at documentPath (empty for one never saved), under
// folder, within the limits the preferences consoleLogDays and consoleLogMegabytes give;
// off when noLog (the headless --no-log) is set.
ConsoleLogSettings runLogSettings(const PreferenceStore& preferences, std::string_view documentPath,
                                  std::string folder, bool noLog);

class RunLog final : public ConsoleSink {
  public:
    // settingsForRun is asked on the main thread at the start of each run, so a changed
    // preference or a document saved under a new name counts from the next run on.
    RunLog(RunApi& run, std::function<ConsoleLogSettings()> settingsForRun, Clock& clock,
           const WallClock& wall, ConsoleLogEvents events, LogFiles& files = systemLogFiles());
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    // Leaves the run, then waits for the logs still writing: their final flush at most.
    ~RunLog() override;

    void consoleText(std::string_view text, bool replaced) override;
    void lineSent(std::string_view line, const CommandSource& source) override;

    // The log of the run under way, or null: between runs, or with logging off.
    const ConsoleLog* current() const { return current_.get(); }

  private:
    void phaseChanged();
    void start();
    void stop();
    void forgetFinished();
    std::shared_ptr<ConsoleLog> log() const;

    RunApi& run_;
    const std::function<ConsoleLogSettings()> settingsForRun_;
    Clock& clock_;
    const WallClock& wall_;
    const ConsoleLogEvents events_;
    LogFiles& files_;

    mutable std::mutex mutex_;             // the sinks' copy of current_ only; held for a copy
    std::shared_ptr<ConsoleLog> shared_;   // under mutex_
    std::shared_ptr<ConsoleLog> current_;  // main thread
    // Closed logs still writing their last lines; main thread. Dropped once finished, so
    // no thread ever waits for a flush but the destructor's.
    std::vector<std::shared_ptr<ConsoleLog>> closing_;
    int listener_ = 0;
};

}  // namespace corvane
