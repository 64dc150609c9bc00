#include "console/ConsoleLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ControlCharacters.h"

namespace corvane {

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;
constexpr std::size_t writeChunk = 64 * 1024;

// A whole number of decimal digits, spaces around it allowed; a huge one saturates.
std::optional<long long> wholeNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), 1LL << 40);
    }
    return value;
}

// The bytes a piece adds to the log, not counting stamps and markers: a sent line is
// counted with the line end it was sent with.
std::uint64_t loggedBytes(std::string_view text, bool sent) {
    return text.size() + (sent && !text.ends_with('\n') ? 1 : 0);
}

std::string usableStem(const std::string& stem) {
    if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string::npos)
        return "Untitled";
    return stem;
}

}  // namespace

ConsoleLogLimits consoleLogLimits(const std::optional<std::string>& days,
                                  const std::optional<std::string>& megabytes) {
    ConsoleLogLimits limits;
    if (const auto d = days ? wholeNumber(*days) : std::nullopt)
        limits.days = static_cast<int>(std::min<long long>(*d, consoleLogDaysMost));
    if (const auto m = megabytes ? wholeNumber(*megabytes) : std::nullopt)
        limits.megabytes = static_cast<int>(std::min<long long>(*m, consoleLogMegabytesMost));
    return limits;
}

std::optional<int> parseConsoleLogDays(std::string_view text) {
    const auto d = wholeNumber(text);
    if (!d || *d > consoleLogDaysMost) return std::nullopt;
    return static_cast<int>(*d);
}

std::optional<int> parseConsoleLogMegabytes(std::string_view text) {
    const auto m = wholeNumber(text);
    if (!m || *m < 1 || *m > consoleLogMegabytesMost) return std::nullopt;
    return static_cast<int>(*m);
}

ConsoleLog::ConsoleLog(ConsoleLogSettings settings, Clock& clock, const WallClock& wall,
                       ConsoleLogEvents events, LogFiles& files)
    : settings_(std::move(settings)),
      clock_(clock),
      wall_(wall),
      events_(std::move(events)),
      files_(files),
      enabled_(settings_.limits.enabled() && !settings_.folder.empty()),
      // Files of at most half the folder limit, so that closing one never leaves the
      // folder with nothing but the new, empty file.
      fileLimit_(std::min<std::uint64_t>(
          std::max<std::uint64_t>(settings_.fileBytes, 1),
          static_cast<std::uint64_t>(std::max(settings_.limits.megabytes, 1)) * mebibyte / 2)),
      folder_(settings_.folder + "/" + usableStem(settings_.stem)) {
    if (!enabled_) return;
    out_.reserve(2 * writeChunk);
    thread_ = std::thread([this] { run(); });
}

ConsoleLog::~ConsoleLog() {
    if (!enabled_) return;
    close();
    thread_.join();
}

void ConsoleLog::close() {
    if (!enabled_) return;
    const TimePoint deadline = clock_.now() + settings_.finalFlush;
    {
        MutexLock lock(mutex_);
        if (stop_) return;
        stop_ = true;
        flushDeadline_.store(deadline.time_since_epoch().count());
        stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
}

bool ConsoleLog::pastFlushDeadline() const {
    if (!stopping_.load(std::memory_order_acquire)) return false;
    return clock_.now().time_since_epoch().count() >= flushDeadline_.load();
}

void ConsoleLog::appendOutput(std::string_view bytes, std::int64_t arrived) {
    if (!enabled_ || bytes.empty()) return;
    push({arrived, false, {}, std::string(bytes)});
}

void ConsoleLog::appendSent(std::string_view line, std::string_view mark, std::int64_t sent) {
    if (!enabled_) return;
    push({sent, true, std::string(mark), std::string(line)});
}

void ConsoleLog::push(Piece piece) {
    const std::size_t cap = std::max<std::size_t>(settings_.queueBytes, 1);
    bool notify = false;
    {
        MutexLock lock(mutex_);
        if (stop_) return;
        if (piece.text.size() > cap) {
            // Too big for the queue on its own: its newest bytes are the ones kept.
            const std::size_t cut = piece.text.size() - cap;
            piece.text.erase(0, cut);
            droppedPending_ += cut;
            droppedTotal_ += cut;
        }
        const std::size_t size = piece.text.size() + piece.mark.size();
        while (!queue_.empty() && queuedBytes_ + size > cap) {
            const Piece& oldest = queue_.front();
            queuedBytes_ -= oldest.text.size() + oldest.mark.size();
            const std::uint64_t lost = loggedBytes(oldest.text, oldest.sent);
            droppedPending_ += lost;
            droppedTotal_ += lost;
            queue_.pop_front();
            ++taken_;
        }
        queue_.push_back(std::move(piece));
        queuedBytes_ += size;
        ++appended_;
        notify = std::exchange(threadWaiting_, false);
    }
    if (notify) wake_.notify_one();
}

ConsoleLogStats ConsoleLog::stats() const {
    MutexLock lock(mutex_);
    return {queuedBytes_, droppedTotal_, paused_.load()};
}

bool ConsoleLog::waitUntilWritten(std::chrono::milliseconds timeout) const {
    if (!enabled_) return true;
    MutexLock lock(mutex_);
    const std::uint64_t target = appended_;
    return lock.waitFor(written_, timeout, [&]() REQUIRES(mutex_) { return taken_ >= target; });
}

void ConsoleLog::run() {
    openFor(localAt(wall_.now()).date, false);
    MutexLock lock(mutex_);
    taken_ = 1;  // the opening
    written_.notify_all();
    for (;;) {
        threadWaiting_ = true;
        lock.wait(wake_, [&]() REQUIRES(mutex_) { return stop_ || !queue_.empty(); });
        threadWaiting_ = false;
        if (queue_.empty()) break;
        std::deque<Piece> batch;
        batch.swap(queue_);
        queuedBytes_ = 0;
        const std::uint64_t dropped = std::exchange(droppedPending_, 0);
        lock.unlock();
        take(batch, dropped);
        const std::size_t count = batch.size();
        batch.clear();
        lock.lock();
        taken_ += count;
        written_.notify_all();
    }
    lock.unlock();

    // The end of the run: an unfinished last line and the count of anything lost still
    // go out, unless the final flush has already used its time.
    if (pastFlushDeadline()) {
        notLogged_ += partial_.size();
        partial_.clear();
    }
    finishPartial();
    if (notLogged_ > 0 && writable(localAt(wall_.now()).date)) {
        char stamp[stampLength + 1];
        std::memcpy(stamp, cachedStamp_, sizeof stamp);
        emitNote(stamp);
    }
    flushOut();
    fd_.reset();
    finished_.store(true, std::memory_order_release);
}

void ConsoleLog::take(std::deque<Piece>& batch, std::uint64_t dropped) {
    if (dropped > 0) {
        // What was pushed out came before this batch and after the unfinished line.
        finishPartial();
        notLogged_ += dropped;
    }
    for (const Piece& piece : batch) {
        if (pastFlushDeadline()) {
            notLogged_ += loggedBytes(piece.text, piece.sent);
            continue;
        }
        if (piece.sent) {
            writeSent(piece);
        } else {
            writeOutput(piece);
        }
    }
    flushOut();
}

void ConsoleLog::writeOutput(const Piece& piece) {
    std::string_view text = piece.text;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            if (partial_.empty()) partialTime_ = piece.time;
            while (partial_.size() + text.size() >= settings_.longestLine) {
                const std::size_t room = settings_.longestLine - partial_.size();
                partial_.append(text.substr(0, room));
                text.remove_prefix(room);
                finishPartial();
                partialTime_ = piece.time;
            }
            partial_.append(text);
            return;
        }
        const std::string_view line = text.substr(0, end);
        if (partial_.empty()) {
            emitLine(piece.time, {}, line);
        } else {
            emitLine(partialTime_, {}, partial_, line);
            partial_.clear();
        }
        text.remove_prefix(end + 1);
    }
}

void ConsoleLog::writeSent(const Piece& piece) {
    std::string marker = "> ";
    if (!piece.mark.empty()) {
        marker += piece.mark;
        marker += ' ';
    }
    std::string_view text = piece.text;
    if (text.ends_with('\n')) text.remove_suffix(1);
    // A text of several lines becomes several sent lines; each is marked.
    for (;;) {
        const auto end = text.find('\n');
        emitLine(piece.time, marker, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void ConsoleLog::finishPartial() {
    if (partial_.empty()) return;
    const std::string line = std::move(partial_);
    partial_.clear();
    emitLine(partialTime_, {}, line);
}

const LocalDateTime& ConsoleLog::localAt(std::int64_t time) {
    if (!haveCached_ || time != cachedTime_) {
        cachedLocal_ = wall_.local(time);
        formatStamp(cachedLocal_, cachedStamp_);
        cachedTime_ = time;
        haveCached_ = true;
    }
    return cachedLocal_;
}

void ConsoleLog::emitLine(std::int64_t time, std::string_view marker, std::string_view a,
                          std::string_view b) {
    const CivilDate date = localAt(time).date;
    char stamp[stampLength + 1];
    std::memcpy(stamp, cachedStamp_, sizeof stamp);
    // Counted with its line end, like the bytes of the queue that are lost.
    const std::size_t length = a.size() + b.size() + 1;
    if (!writable(date)) {
        notLogged_ += length;
        return;
    }
    const std::size_t lineBytes = stampLength + marker.size() + length;
    const std::uint64_t used = fileSize_ + out_.size();
    if (used > 0 && used + lineBytes > fileLimit_) {
        if (!openFor(file_.date, true)) {
            notLogged_ += length;
            return;
        }
    }
    if (notLogged_ > 0) emitNote(stamp);
    out_.append(stamp, stampLength);
    out_.append(marker);
    const std::size_t text = out_.size();
    out_.append(a);
    out_.append(b);
    // Whatever fed it, no line of the log carries a control character: a carriage return
    // would let a player's text pass for a line of Corvane's when the log is read with cat.
    replaceControls(out_.data() + text, out_.size() - text);
    out_.push_back('\n');
    outText_ += length;
    if (out_.size() >= writeChunk) flushOut();
}

void ConsoleLog::emitNote(const char* stamp) {
    out_.append(stamp, stampLength);
    out_.push_back('[');
    out_.append(std::to_string(notLogged_));
    out_.append(" bytes not logged]\n");
    outNoted_ += std::exchange(notLogged_, 0);
}

bool ConsoleLog::writable(CivilDate date) {
    if (pausedHere_) {
        if (clock_.now() < retryAt_) return false;
        return openFor(std::max(date, file_.date), false);
    }
    // A line stamped before midnight that ends after it stays in the newer file.
    if (fd_.valid() && date <= file_.date) return true;
    return openFor(std::max(date, file_.date), false);
}

bool ConsoleLog::openFor(CivilDate date, bool nextIndex) {
    flushOut();
    if (pausedHere_ && clock_.now() < retryAt_) return false;
    fd_.reset();
    UniqueFd base, folder;
    if (const int err = openLogFolder(files_, settings_.folder, base)) {
        pause(err, settings_.folder);
        return false;
    }
    if (const int err = openOwnFolder(files_, base.get(), usableStem(settings_.stem), folder)) {
        pause(err, folder_);
        return false;
    }
    std::vector<FolderEntry> entries;
    if (const int err = files_.list(folder.get(), entries)) {
        pause(err, folder_);
        return false;
    }
    const uid_t owner = logOwner();
    std::vector<LogFileEntry> ours;
    for (const auto& entry : entries) {
        // Another user's file is not the log's, whatever its name: never changed, never
        // removed.
        if (!entry.regular || entry.owner != owner) continue;
        const auto id = parseLogFileName(entry.name);
        if (!id) continue;
        // A file with another link (a backup's, or one put there) is left as it is.
        const bool alone = entry.links == 1;
        // Files an earlier version or a copy left readable by others are made private.
        if (alone && entry.mode != logFileMode) privateMode(folder.get(), entry.name);
        ours.push_back({entry.name, *id, entry.bytes, alone});
    }
    LogFileName id = fileToAppend(ours, date, fileLimit_);
    if (nextIndex && id.date == file_.date && id.index <= file_.index) id.index = file_.index + 1;
    UniqueFd fd;
    std::string name, path;
    FileInfo info;
    // A name taken by a link or a folder, or a file that turns out not to be the user's
    // alone once it is open, is passed by: the log goes on in the next one.
    for (int tries = 0;; ++tries) {
        name = logFileName(id.date, id.index);
        path = folder_ + "/" + name;
        const int err = files_.openAppend(folder.get(), name, logFileMode, fd);
        if (err != 0 && err != ELOOP && err != EISDIR) {
            pause(err, path);
            return false;
        }
        if (err == 0) {
            if (const int e = files_.info(fd.get(), info)) {
                pause(e, path);
                return false;
            }
            if (info.regular && info.owner == owner && info.links == 1) break;
            fd.reset();
        }
        if (tries >= 1000) {
            pause(EMLINK, path);
            return false;
        }
        ++id.index;
    }
    if (info.mode != logFileMode) {
        if (const int err = files_.setMode(fd.get(), logFileMode)) {
            pause(err, path);
            return false;
        }
    }
    const std::uint64_t size = info.bytes;
    // A file that ends inside a line (a failed write, a crash) gets its end first, so
    // the next stamp starts a line of its own.
    if (size > 0) {
        char last = '\n';
        std::size_t got = 0;
        if (files_.readAt(fd.get(), &last, 1, size - 1, got) == 0 && got == 1 && last != '\n')
            out_.push_back('\n');
    }
    for (const auto& remove : filesOverLimits(
             ours, date, settings_.limits.days,
             static_cast<std::uint64_t>(settings_.limits.megabytes) * mebibyte, fileLimit_, name))
        files_.remove(folder.get(), remove);

    fd_ = std::move(fd);
    path_ = path;
    file_ = id;
    fileSize_ = size;
    pausedHere_ = false;
    paused_ = false;
    if (events_.opened) events_.opened(path);
    return true;
}

// Counts what a lost buffer held: its console bytes, including a line that reached the
// disk only in part, and the counts its notes carried.
void ConsoleLog::flushOut() {
    if (out_.empty()) return;
    if (fd_.valid()) {
        std::size_t written = 0;
        const int err = files_.write(fd_.get(), out_, written);
        fileSize_ += written;
        if (err != 0) {
            pause(err, path_);
            return;
        }
        noticeGiven_ = false;
    }
    notLogged_ += fd_.valid() ? 0 : outText_ + outNoted_;
    out_.clear();
    outText_ = 0;
    outNoted_ = 0;
}

void ConsoleLog::privateMode(int folder, const std::string& name) {
    // Changed through the open file, checked again once open: a link or another's file
    // that took the name meanwhile is not touched.
    UniqueFd fd;
    if (files_.openExisting(folder, name, fd) != 0) return;
    FileInfo info;
    if (files_.info(fd.get(), info) != 0) return;
    if (info.regular && info.owner == logOwner() && info.links == 1 && info.mode != logFileMode)
        files_.setMode(fd.get(), logFileMode);
}

void ConsoleLog::pause(int err, const std::string& what) {
    fd_.reset();
    notLogged_ += outText_ + outNoted_;
    out_.clear();
    outText_ = 0;
    outNoted_ = 0;
    retryAt_ = clock_.now() + settings_.retryAfter;
    pausedHere_ = true;
    paused_ = true;
    // One notice until a write gets through again: a retry that opens the file and
    // then cannot write to it is the same trouble.
    if (std::exchange(noticeGiven_, true)) return;
    if (events_.notice)
        events_.notice("Console log paused: " + std::string(std::strerror(err)) + " (" + what +
                       ")");
}

}  // namespace corvane
