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

RunLog::RunLog(RunApi& run, Seams seams, Clock& clock, const WallClock& wall,
               ConsoleLogEvents events, LogFiles& files)
    : run_(run),
      seams_(std::move(seams)),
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
    auto log =
        std::make_shared<ConsoleLog>(seams_.settingsForRun(), clock_, wall_, events_, files_);
    MutexLock lock(mutex_);
    // What came before the log, first; under the lock, so nothing a sink is told now can
    // pass it. The appends only queue.
    for (const Early& piece : early_) {
        if (piece.sent) {
            log->appendSent(piece.text, piece.mark, piece.time);
        } else {
            log->appendOutput(piece.text, piece.time);
        }
    }
    early_.clear();
    earlySize_ = 0;
    started_ = true;
    if (!log->enabled()) return;
    current_ = log;
    shared_ = std::move(log);
}

void RunLog::stop() {
    std::shared_ptr<ConsoleLog> log;
    {
        MutexLock lock(mutex_);
        log = std::move(shared_);
        shared_.reset();
        early_.clear();
        earlySize_ = 0;
        started_ = false;
    }
    if (!log) return;
    current_.reset();
    log->close();
    closing_.push_back(std::move(log));
}

std::size_t RunLog::keptBytes() const {
    MutexLock lock(mutex_);
    return earlySize_;
}

void RunLog::forgetFinished() {
    std::erase_if(closing_, [](const auto& log) { return log->finished(); });
}

std::shared_ptr<ConsoleLog> RunLog::logOrKeep(bool sent, std::string_view text,
                                              const CommandSource* source) {
    // Read before the lock: the phase reader is the run's, and needs no lock of ours.
    const bool begun = seams_.phaseNow && seams_.phaseNow() != RunPhase::idle;
    MutexLock lock(mutex_);
    // A run whose log is off keeps nothing: it would hold the newest output all run long.
    if (shared_ || !begun || started_) return shared_;
    Early piece{wall_.now(), sent, source ? source->logMark() : std::string(),
                std::string(text.substr(text.size() - std::min(text.size(), earlyBytes)))};
    earlySize_ += piece.text.size();
    early_.push_back(std::move(piece));
    while (earlySize_ > earlyBytes) {
        earlySize_ -= early_.front().text.size();
        early_.pop_front();
    }
    return nullptr;
}

// Replaced or appended, the text is new: the console replaces its text with the new
// chunk alone when it passes its cap, and a new run's banner is new too.
void RunLog::consoleText(std::string_view text, bool) {
    if (const auto log = logOrKeep(false, text, nullptr)) log->appendOutput(text);
}

void RunLog::lineSent(std::string_view line, const CommandSource& source) {
    if (const auto log = logOrKeep(true, line, &source)) log->appendSent(line, source.logMark());
}

}  // namespace corvane
