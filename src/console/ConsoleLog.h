// Keeps every run's console on disk: the server's output as the console shows it and
// each line Corvane sends, every line stamped with the local time, in one folder per
// document, in files that rotate at midnight and at a size limit, within a day and a
// size limit per folder.
//
// Only the user's own folders and files are written, made private or removed (see
// openLogFolder); a file with another hard link is passed by for the next one of the day.
//
// The run never waits for the disk: appends go into a bounded queue (the oldest bytes
// make room when it is full) that the log's own thread writes out. When a write or an
// open fails, one notice says why, the log pauses and tries again a minute later.
//
// Threads: appendOutput, appendSent and stats from any thread, without blocking; the
// constructor and the destructor on the thread that owns the run. The events are called
// on the log's own thread with no lock of the log held; they must not block (post the
// text to the console and return); the first may come before the constructor has
// returned, and none comes after the destructor has.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/Clock.h"
#include "common/Mutex.h"
#include "common/UniqueFd.h"
#include "console/LogFolder.h"
#include "console/WallClock.h"

namespace corvane {

inline constexpr int consoleLogDaysDefault = 14;
inline constexpr int consoleLogMegabytesDefault = 200;
inline constexpr std::string_view consoleLogDaysPreference = "consoleLogDays";
inline constexpr std::string_view consoleLogMegabytesPreference = "consoleLogMegabytes";
// The largest limits kept: 100 years, 1 TiB.
inline constexpr int consoleLogDaysMost = 36500;
inline constexpr int consoleLogMegabytesMost = 1 << 20;

struct ConsoleLogLimits {
    int days = consoleLogDaysDefault;            // 0: no logging
    int megabytes = consoleLogMegabytesDefault;  // per document folder; 0: no logging
    bool enabled() const { return days > 0 && megabytes > 0; }
};

// The limits from the preference texts consoleLogDays and consoleLogMegabytes: a whole
// number each (spaces around it allowed); a missing or unreadable text gives the default,
// a huge one the largest value kept.
ConsoleLogLimits consoleLogLimits(const std::optional<std::string>& days,
                                  const std::optional<std::string>& megabytes);

// An entry of the Preferences panel: a whole number (spaces around it allowed) of days
// from 0 (no logging) to consoleLogDaysMost, of megabytes from 1 to
// consoleLogMegabytesMost; nothing for anything else.
std::optional<int> parseConsoleLogDays(std::string_view text);
std::optional<int> parseConsoleLogMegabytes(std::string_view text);

struct ConsoleLogSettings {
    std::string folder;             // holds one folder per document; defaultConsoleLogFolder()
    std::string stem = "Untitled";  // consoleLogStem() of the document
    ConsoleLogLimits limits;
    std::uint64_t fileBytes = 10 * 1024 * 1024;  // a file is closed when it reaches this
                                                 // (or half the folder limit, if less)
    std::size_t queueBytes = 8 * 1024 * 1024;    // waiting for the disk at most
    std::size_t longestLine = 64 * 1024;         // a longer line without an end is cut here
    Duration retryAfter{60};                     // after a failed write or open
    Duration finalFlush{2};                      // after close(), what is queued is written so long
};

struct ConsoleLogEvents {
    // "Console log paused: ..." for the console, once each time logging pauses.
    std::function<void(const std::string& text)> notice;
    // The path of each file the log starts writing to (the first one at the start).
    std::function<void(const std::string& path)> opened;
};

struct ConsoleLogStats {
    std::uint64_t queuedBytes = 0;   // waiting for the log's thread
    std::uint64_t droppedBytes = 0;  // pushed out of the full queue, since the start
    bool paused = false;
};

class ConsoleLog {
  public:
    // Starts the log's thread, which opens today's file at once; with limits that turn
    // logging off, nothing is started and every append is ignored.
    ConsoleLog(ConsoleLogSettings settings, Clock& clock, const WallClock& wall,
               ConsoleLogEvents events = {}, LogFiles& files = systemLogFiles());
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;
    // close(), then waits for the thread to end: finalFlush at most, plus what a write
    // under way takes (the system's call cannot be cut short).
    ~ConsoleLog();

    // The run has ended: later appends are ignored, and the thread writes what is queued
    // for at most finalFlush more, ends an unfinished last line and stops. Returns at once.
    void close();

    bool enabled() const { return enabled_; }
    // The folder of this document's files (which may not exist yet).
    const std::string& folder() const { return folder_; }

    // Console bytes exactly as shown, in chunks of any size; a line may span chunks. A
    // line is stamped with the time its first byte arrived: now, or the wall clock's
    // seconds given (for bytes that arrived before the log was there).
    void appendOutput(std::string_view bytes) { appendOutput(bytes, wall_.now()); }
    void appendOutput(std::string_view bytes, std::int64_t arrived);
    // A line Corvane sent to the server. mark says where it came from, as the log shows it
    // after "> " ("[schedule]", "[ctl uid 1000 pid 42]"); empty for the administrator's own.
    void appendSent(std::string_view line, std::string_view mark = {}) {
        appendSent(line, mark, wall_.now());
    }
    void appendSent(std::string_view line, std::string_view mark, std::int64_t sent);

    ConsoleLogStats stats() const;
    // After close(): the thread has written its last and is ending, so the destructor
    // returns at once.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits (in real time, at most timeout) until the thread has opened its first file
    // and taken and written all that was appended before; an unfinished line stays
    // unwritten. True when it has.
    // For tests and for the end of a run; never on a thread that must not wait.
    bool waitUntilWritten(std::chrono::milliseconds timeout) const;

  private:
    struct Piece {
        std::int64_t time = 0;  // wall seconds of arrival
        bool sent = false;
        std::string mark;
        std::string text;
    };

    void push(Piece piece);
    void run();
    void take(std::deque<Piece>& batch, std::uint64_t dropped);

    // The rest run on the log's thread only.
    void writeOutput(const Piece& piece);
    void writeSent(const Piece& piece);
    void emitLine(std::int64_t time, std::string_view marker, std::string_view a,
                  std::string_view b = {});
    bool writable(CivilDate date);
    void emitNote(const char* stamp);
    bool openFor(CivilDate date, bool nextIndex);
    void privateMode(int folder, const std::string& name);
    void flushOut();
    void pause(int err, const std::string& what);
    void finishPartial();
    bool pastFlushDeadline() const;
    const LocalDateTime& localAt(std::int64_t time);

    const ConsoleLogSettings settings_;
    Clock& clock_;
    const WallClock& wall_;
    const ConsoleLogEvents events_;
    LogFiles& files_;
    const bool enabled_;
    const std::uint64_t fileLimit_;  // fileBytes, or half the folder limit when that is less
    const std::string folder_;

    mutable Mutex mutex_;
    mutable std::condition_variable wake_;     // the thread: work or stop
    mutable std::condition_variable written_;  // waitUntilWritten: the thread went idle
    std::deque<Piece> queue_ GUARDED_BY(mutex_);
    std::size_t queuedBytes_ GUARDED_BY(mutex_) = 0;
    std::uint64_t droppedPending_ GUARDED_BY(mutex_) = 0;  // not yet reported in the file
    std::uint64_t droppedTotal_ GUARDED_BY(mutex_) = 0;
    // Pieces pushed, after the opening of the first file.
    std::uint64_t appended_ GUARDED_BY(mutex_) = 1;
    // Of those, the ones the thread has finished with.
    std::uint64_t taken_ GUARDED_BY(mutex_) = 0;
    bool threadWaiting_ GUARDED_BY(mutex_) = false;
    bool stop_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> stopping_{false};
    std::atomic<double> flushDeadline_{0};  // clock seconds; set before stopping_
    std::atomic<bool> paused_{false};
    std::atomic<bool> finished_{false};

    // The log's thread's own state.
    UniqueFd fd_;
    std::string path_;
    LogFileName file_;
    std::uint64_t fileSize_ = 0;  // on disk
    std::string out_;             // lines formatted, not yet written
    std::string partial_;         // an output line whose end has not come yet
    std::int64_t partialTime_ = 0;
    std::uint64_t notLogged_ = 0;  // bytes lost since the last line written
    bool pausedHere_ = false;
    bool noticeGiven_ = false;  // for the trouble of this pause
    TimePoint retryAt_{};
    std::uint64_t outText_ = 0;   // console bytes in out_, lost with it if its write fails
    std::uint64_t outNoted_ = 0;  // the counts of "not logged" notes in out_
    std::int64_t cachedTime_ = 0;
    bool haveCached_ = false;
    LocalDateTime cachedLocal_;
    char cachedStamp_[stampLength + 1] = {};

    std::thread thread_;  // last: starts after everything above exists
};

}  // namespace corvane
