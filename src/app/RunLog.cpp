#include "app/RunLog.h"

#include <algorithm>

namespace corvane {

ConsoleLogSettings runLogSettings(const PreferenceStore& preferences, std::string_view documentPath,
                                  std::string folder, bool noLog) {
    ConsoleLogSettings settings;
    settings.folder = std::move(folder);
    settings.stem = consoleLogStem(documentPath);
    settings.limits = consoleLogLimits(preferences.get(consoleLogDaysPreference),
                                       preferences.get(consoleLogMegabytesPreference));
    if (noLog) settings.limits.days = 0;
    return settings;
}

RunLog::RunLog(RunApi& run, std::function<ConsoleLogSettings()> settingsForRun, Clock& clock,
               const WallClock& wall, ConsoleLogEvents events, LogFiles& files)
    : run_(run),
      settingsForRun_(std::move(settingsForRun)),
      clock_(clock),
      wall_(wall),
      events_(std::move(events)),
      files_(files) {
    listener_ = run_.addListener([this](RunChange change) {
        if (change == RunChange::phase) phaseChanged();
    });
    run_.addConsoleSink(this);
    phaseChanged();
}

RunLog::~RunLog() {
    run_.removeConsoleSink(this);
    run_.removeListener(listener_);
    stop();
    // Each destructor waits for its log's final flush, which close() has bounded.
    for (const auto& log : closing_) log->close();
    closing_.clear();
}

void RunLog::phaseChanged() {
    forgetFinished();
    if (run_.status().phase == RunPhase::idle) {
        stop();
    } else if (!current_) {
        start();
    }
}

void RunLog::start() {
    auto log = std::make_shared<ConsoleLog>(settingsForRun_(), clock_, wall_, events_, files_);
    if (!log->enabled()) return;
    current_ = log;
    std::lock_guard lock(mutex_);
    shared_ = std::move(log);
}

void RunLog::stop() {
    if (!current_) return;
    {
        std::lock_guard lock(mutex_);
        shared_.reset();
    }
    current_->close();
    closing_.push_back(std::move(current_));
    current_.reset();
}

void RunLog::forgetFinished() {
    std::erase_if(closing_, [](const auto& log) { return log->finished(); });
}

std::shared_ptr<ConsoleLog> RunLog::log() const {
    std::lock_guard lock(mutex_);
    return shared_;
}

// Replaced or appended, the text is new: the console replaces its text with the new
// chunk alone when it passes its cap, and a new run's banner is new too.
void RunLog::consoleText(std::string_view text, bool) {
    if (const auto log = this->log()) log->appendOutput(text);
}

void RunLog::lineSent(std::string_view line, const CommandSource& source) {
    if (const auto log = this->log()) log->appendSent(line, source.logMark());
}

}  // namespace corvane
